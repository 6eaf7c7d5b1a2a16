#pragma once

// The folder list and its drive box, as the classic Windows directory list shows them:
// the folder's ancestors from the drive's root down, the folder itself, then its
// sub-folders (hidden and system ones left out) in name order. Each drive keeps the last
// folder shown on it, as Windows keeps a current folder per drive. The windows only draw
// what this model holds.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace koru::platform {

class FolderChooser {
 public:
  struct Item {
    std::string label;  // "C:\" for the root, else the folder's name
    std::string path;   // the full path, as folder() would show it
    int level = 0;      // indentation: 0 for the root
  };

  explicit FolderChooser(FileSystem& files) : files_(files) {}

  // Shows folder ("C:\Games"). A trailing backslash is dropped except after a drive.
  void SetFolder(const std::string& folder);
  // Opens items()[index], as Enter or a double click does. False, with nothing changed,
  // when there is no such item or its folder is gone.
  bool Open(size_t index);
  // Shows the drive's last folder (its root the first time). False, with nothing
  // changed, when the drive is not ready (no disc, no such drive).
  bool ChangeDrive(char letter);

  const std::string& folder() const { return folder_; }
  // The upper-case drive letter of the folder, 0 when it names none.
  char drive() const;
  const std::vector<Item>& items() const { return items_; }
  // The index of the folder itself among the items.
  size_t current() const { return current_; }

 private:
  FileSystem& files_;
  std::string folder_;
  std::vector<Item> items_;
  size_t current_ = 0;
  std::map<char, std::string> last_folders_;
};

}  // namespace koru::platform
