#pragma once

// Writes and deletions that never pass through a junction or symbolic link. The program
// runs elevated, but some folders it works in (the user's temporary folder, a chosen
// install folder, the user's Start menu) may be writable by the user's other programs; a
// link planted there would let them point the program's writes and deletions anywhere.
// Every recursive deletion and every write below a folder the program did not just make
// asks here first.
//
// A link is never entered, written through or deleted: what it leads to stays, and so
// does the link itself (and therefore the folder holding it). The tests look at the
// attributes the system reports, so a link swapped in between a test and the deletion
// is not caught; the folders where that matters are shut to other programs instead
// (FileSystem::MakePrivateDirectory).

#include <string>
#include <string_view>

#include "platform/file_status.h"
#include "platform/file_system.h"

namespace koru {

// The reason a write or deletion through a link was refused.
inline constexpr const char* kThroughLinkReason =
    "ジャンクションまたはシンボリックリンクを経由するため書き込めません";

// True iff path names a junction, symbolic link or other reparse point.
bool IsLink(platform::FileSystem& files, const std::string& path);
// True iff the listed entry is one.
bool IsLink(const platform::DirEntry& entry);

// True iff rel, below folder, passes through a link or is one: some folder on its way
// ('\' and '/' both separate) or the entry itself. folder itself is not tested: it is the
// caller's choice. REQUIRES: folder ends with a backslash.
bool PassesThroughLink(platform::FileSystem& files, const std::string& folder,
                       std::string_view rel);

// Success, or kAccessDenied with kThroughLinkReason when rel below folder passes through
// a link (PassesThroughLink): the test before a write.
platform::FileStatus CheckNoLinkOnWay(platform::FileSystem& files, const std::string& folder,
                                      std::string_view rel);

// Deletes folder with every file and sub-folder below it. A link below it is left alone;
// a folder that is itself a link is not touched at all. Other failures (read-only or open
// files) are ignored too: whatever cannot go stays, with the folders that hold it.
void DeleteTreeUnlinked(platform::FileSystem& files, const std::string& folder);

}  // namespace koru
