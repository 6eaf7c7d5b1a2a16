/*
 * Builds the install-folder token that names the game's mutex and uninstall entry.
 */
#include "settings/install_folder_token.h"

#include "base/sjis.h"
#include "settings/paths.h"

namespace koru {

std::string InstallFolderToken(std::string_view install_path) {
  return ReplaceChar(AddBackslash(AsciiUpper(install_path)), '\\', '-');
}

}  // namespace koru
