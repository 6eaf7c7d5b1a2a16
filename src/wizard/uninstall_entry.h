#pragma once

// The game's entry in the system's list of installed programs (Installed apps, Programs
// and Features), so that a player finds the game where Windows lists what was installed
// and can remove it from there. The entry lives in the registry view of the program's own
// build (a 32-bit program's in the 32-bit view, as Windows expects of it).

#include <string>
#include <string_view>

#include "platform/env.h"
#include "settings/install_set.h"

namespace koru {

// HKEY_LOCAL_MACHINE key below which the system keeps the entries.
inline constexpr const char* kUninstallKeyParent =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The longest key name the registry accepts.
inline constexpr size_t kMaxUninstallKeyName = 255;

// The entry's key name for an install folder: the folder's InstallFolderToken (it holds no
// backslash, so no name can reach outside the Uninstall key, and two games in two folders
// never share one). A token longer than kMaxUninstallKeyName keeps its start and ends in
// "~" and eight hexadecimal digits of its CRC-32.
std::string UninstallKeyName(std::string_view install_folder);

// Writes or refreshes the entry of the installation that settings records in
// install_folder (with its closing backslash): DisplayName, UninstallString (the installed
// install.exe, quoted), DisplayIcon, InstallLocation, EstimatedSize (KiB of the installed
// files), NoModify and NoRepair. Returns false when the system refuses; nothing the game
// needs depends on the entry.
bool WriteUninstallEntry(platform::Env& env, const TKoruInstallSet& settings,
                         const std::string& install_folder);

// Removes the entry of install_folder, if there is one.
void DeleteUninstallEntry(platform::Env& env, std::string_view install_folder);

}  // namespace koru
