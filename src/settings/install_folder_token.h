#pragma once

// One name for an install folder, the same on every system: what the running game's mutex
// and the game's entry in the system's list of installed programs are called.

#include <string>
#include <string_view>

namespace koru {

// The install folder upper-cased the way code page 932 upper-cases (ASCII letters only,
// double-byte characters whole, so the name matches the one a game on a Japanese system
// makes whatever this system's code page is), a backslash appended unless there is one,
// every backslash replaced by "-". "c:\Game\Title" gives "C:-GAME-TITLE-". The second byte
// of a double-byte character is never taken for a backslash; the result holds none.
std::string InstallFolderToken(std::string_view install_path);

}  // namespace koru
