#pragma once

// Names of the two mutexes through which launchers and games see each other.

#include <string>
#include <string_view>

namespace koru {

// The mutex a running game holds, named after its install folder (InstallFolderToken):
// "c:\Game\Title" gives "C:-GAME-TITLE-".
std::string RunningGameMutexName(std::string_view install_path);

}  // namespace koru
