#pragma once

// The install folder a player typed, judged before anything is written: the copy would
// otherwise fail only half-way, or leave an installation that can never be removed.

#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace koru {

enum class FolderVerdict {
  kSound,
  kMalformed,  // relative, a root, a name Windows refuses, or too long
  kNoDrive,    // the drive (or network share) is not there
};

struct FolderCheck {
  FolderVerdict verdict = FolderVerdict::kMalformed;
  // When sound: the folder in its plain form, "." and ".." resolved, one backslash
  // between names and none at the end ("C:\Games\Sample", "\\server\share\Game").
  std::string folder;
};

// The longest full path Windows takes (MAX_PATH less the terminating null) and the
// longest folder it creates (room left for an 8.3 name).
inline constexpr size_t kMaxPathChars = 259;
inline constexpr size_t kMaxFolderChars = 247;

// Judges typed as an install folder: a drive letter or network share with at least one
// folder below its root, every name one Windows keeps as it is (a '?' stands for a
// character code page 932 cannot hold), the drive or share present, and every name in
// known_names (relative, '\' between folders) still within kMaxPathChars below it, its
// folders within kMaxFolderChars.
FolderCheck CheckInstallFolder(platform::FileSystem& files, std::string_view typed,
                               std::span<const std::string> known_names);

}  // namespace koru
