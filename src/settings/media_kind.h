#pragma once

// Which optional component a file belongs to, by its extension: the sound and movie
// components whose sizes the install settings carry per disc. The copy engine leaves out
// the loose files of a component the player did not choose, and vfkit make-disc measures
// the components by the same rule.

#include <string_view>

namespace koru {

// Extensions of the optional components, searched as substrings.
inline constexpr const char* kSoundExtensions = ".mp2.mp3.wma.wav.mid.ogg";
inline constexpr const char* kMovieExtensions = ".avi.wmv.asf.mpg.mpeg";
enum TMediaKind : int { mkOther = 0, mkSound = 1, mkMovie = 2 };

// mkSound, mkMovie or mkOther for an extension with its dot (lower-cased first; a
// substring test, so ".mp" is sound and ".mpe" movie). An empty extension is mkOther.
int ClassifyMediaFile(std::string_view extension);

}  // namespace koru
