/*
 * A running game's mutex name is its install folder's token, unchanged.
 */
#include "launcher/mutex_names.h"

#include "settings/install_folder_token.h"

namespace koru {

std::string RunningGameMutexName(std::string_view install_path) {
  return InstallFolderToken(install_path);
}

}  // namespace koru
