/*
 * Builds the rows of a folder list: SetFolder parses a path into the drive root, each ancestor
 * folder and the folder itself, then appends its visible sub-folders, and remembers the folder as
 * that drive's last one. Open and ChangeDrive check that the target folder exists before calling
 * SetFolder, so a refused request leaves every field untouched.
 */
#include "platform/folder_chooser.h"

#include "base/sjis.h"
#include "platform/windows_path.h"

namespace koru::platform {
namespace {

char UpperLetter(char letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

char FolderChooser::drive() const {
  return folder_.size() >= 2 && folder_[1] == ':' ? UpperLetter(folder_[0]) : 0;
}

void FolderChooser::SetFolder(const std::string& folder) {
  const WindowsPath path = ParseWindowsPath(folder);
  items_.clear();
  current_ = 0;
  // A path with no drive letter is kept as given, with no items and current() 0.
  if (path.drive == 0) {
    folder_ = folder;
    return;
  }
  std::string at = std::string(1, UpperLetter(path.drive)) + ":\\";
  items_.push_back({at, at, 0});
  const std::vector<std::string> names = CollapseDots(path.parts);
  for (const std::string& name : names) {
    // The root already ends in a backslash, so "C:\" plus "Games" gives "C:\Games", then
    // "C:\Games\Save"; each item's level is its index, root 0.
    at += (at.back() == '\\' ? "" : "\\") + name;
    items_.push_back({name, at, static_cast<int>(items_.size())});
  }
  folder_ = at;
  // The last item pushed so far is the folder itself.
  current_ = items_.size() - 1;
  last_folders_[drive()] = folder_;
  const std::string base = folder_.back() == '\\' ? folder_ : folder_ + "\\";
  // Sub-folders sit one level below the folder: for "C:\Games" there are two items, so they get
  // level 2.
  const int level = static_cast<int>(items_.size());
  // The listing comes in name order, ignoring case, whatever the file system gives.
  for (const DirEntry& entry : files_.ListDirectory(folder_)) {
    if (!(entry.attributes & kAttrDirectory) || (entry.attributes & (kAttrHidden | kAttrSystem))) {
      continue;
    }
    items_.push_back({entry.name, base + entry.name, level});
  }
}

bool FolderChooser::Open(size_t index) {
  if (index >= items_.size() || !files_.DirectoryExists(items_[index].path)) return false;
  SetFolder(items_[index].path);
  return true;
}

bool FolderChooser::ChangeDrive(char letter) {
  letter = UpperLetter(letter);
  const std::string root = std::string(1, letter) + ":\\";
  if (!files_.DirectoryExists(root)) return false;
  auto last = last_folders_.find(letter);
  // A remembered folder that has since been removed falls back to the drive's root.
  SetFolder(last != last_folders_.end() && files_.DirectoryExists(last->second) ? last->second
                                                                                : root);
  return true;
}

}  // namespace koru::platform
