/*
 * Classifies a file extension as sound, movie or other by searching for it as a substring of two
 * extension lists.
 */
#include "settings/media_kind.h"

#include <string>

#include "base/sjis.h"

namespace koru {

int ClassifyMediaFile(std::string_view extension) {
  if (extension.empty()) return mkOther;
  const std::string lower = AsciiLower(extension);
  if (std::string_view(kSoundExtensions).find(lower) != std::string_view::npos) return mkSound;
  if (std::string_view(kMovieExtensions).find(lower) != std::string_view::npos) return mkMovie;
  return mkOther;
}

}  // namespace koru
