#pragma once

// Executables that carry an archive: the executable's bytes, a complete archive, the
// 32-bit start of that archive and the marker "kr" (a 6-byte trailer).

#include <cstdint>
#include <string>

#include "platform/env.h"
#include "storage/bigstreams.h"

namespace koru {

// The largest executable carrying an archive that can be read: a position past the first
// volume's size would be looked for in a volume file that does not exist.
inline constexpr int64_t kMaxArchiveExeSize = kVolumeSize;
// Message of an executable that would pass that size; %s is its path.
inline constexpr const char* kArchiveExeTooLargeError =
    "%s\r\n実行ファイルが1GBを超えるため作成できません";

// Whether an executable of exe_size bytes with an archive of archive_size bytes and the
// trailer appended stays within kMaxArchiveExeSize.
bool ArchiveExeFits(int64_t exe_size, int64_t archive_size);

// Appends the archive file archive_path and the trailer to the executable exe_path,
// which is opened for reading and writing with other writers shut out. Throws KoruError
// when a file cannot be opened, and Format(kArchiveExeTooLargeError, exe_path) before
// writing anything when the result would not fit (ArchiveExeFits).
void AppendArchiveToExe(platform::Env& env, const std::string& exe_path,
                        const std::string& archive_path);

// The executable directly in folder (no subfolders) whose appended archive holds an
// "install.dat" with the given title (compared exactly), or "" when there is none. Every
// ".exe" is examined, in order of name; files without the trailer are passed over. When
// nothing matches and an executable with the trailer could not be read (no
// "install.dat", a damaged archive or settings file), the first such error is thrown.
std::string FindArchiveExe(platform::Env& env, const std::string& folder, const std::string& title);

}  // namespace koru
