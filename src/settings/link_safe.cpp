/*
 * Detects reparse points from the attributes the file system reports, checks each step of a
 * relative path for them before a write, and deletes folder trees without entering or removing any
 * link found below.
 */
#include "settings/link_safe.h"

#include <optional>

#include "base/sjis.h"
#include "settings/paths.h"

namespace koru {

bool IsLink(platform::FileSystem& files, const std::string& path) {
  const std::optional<uint32_t> attributes = files.GetAttributes(ExcludeTrailingBackslash(path));
  return attributes && (*attributes & platform::kAttrReparsePoint) != 0;
}

bool IsLink(const platform::DirEntry& entry) {
  return (entry.attributes & platform::kAttrReparsePoint) != 0;
}

bool PassesThroughLink(platform::FileSystem& files, const std::string& folder,
                       std::string_view rel) {
  // Steps one character at a time with CharLengthAt, so the second byte of a double-byte character
  // is never taken for a separator.
  for (size_t i = 0; i < rel.size(); i += CharLengthAt(rel, i)) {
    const bool separator = CharLengthAt(rel, i) == 1 && (rel[i] == '\\' || rel[i] == '/');
    if (separator && i > 0 && IsLink(files, folder + std::string(rel.substr(0, i)))) return true;
  }
  return !rel.empty() && IsLink(files, folder + std::string(rel));
}

platform::FileStatus CheckNoLinkOnWay(platform::FileSystem& files, const std::string& folder,
                                      std::string_view rel) {
  if (!PassesThroughLink(files, folder, rel)) return true;
  return platform::FileStatus(platform::FileFailure::kAccessDenied, kThroughLinkReason);
}

namespace {

// REQUIRES: folder is no link.
void DeleteBelow(platform::FileSystem& files, const std::string& folder) {
  const std::string base = AddBackslash(folder);
  for (const platform::DirEntry& entry : files.ListDirectory(base)) {
    // A skipped link is neither entered nor removed, so the folder holding it cannot be removed
    // either.
    if (IsLink(entry)) continue;
    if ((entry.attributes & platform::kAttrDirectory) != 0) {
      DeleteBelow(files, base + entry.name);
    } else {
      files.RemoveFile(base + entry.name);
    }
  }
  // Failures of RemoveFile and RemoveDirectoryAt are ignored, and whatever is left stays.
  files.RemoveDirectoryAt(ExcludeTrailingBackslash(base));
}

}  // namespace

void DeleteTreeUnlinked(platform::FileSystem& files, const std::string& folder) {
  // An empty folder name deletes nothing.
  if (folder.empty() || IsLink(files, folder)) return;
  DeleteBelow(files, folder);
}

}  // namespace koru
