#include "wizard/install_folder.h"

#include <vector>

#include "base/sjis.h"
#include "platform/windows_path.h"
#include "settings/paths.h"

namespace koru {
namespace {

size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) ++count;
  return count;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A name Windows would store differently (trailing dot or space), refuse, or take for a
// device ("NUL", "COM1.txt").
bool IsPlainName(const std::string& name) {
  if (!platform::IsValidWindowsName(name) || CharCount(name) > 255) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  const std::string base = AsciiUpper(name.substr(0, FindFirstChar(name, '.')));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == device) return false;
  }
  return !(base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9');
}

}  // namespace

FolderCheck CheckInstallFolder(platform::FileSystem& files, std::string_view typed,
                               std::span<const std::string> known_names) {
  FolderCheck check;
  const bool unc = typed.size() >= 2 && IsSeparator(typed[0]) && IsSeparator(typed[1]);
  platform::WindowsPath path = platform::ParseWindowsPath(unc ? typed.substr(2) : typed);
  std::string root;
  if (unc) {
    // "\\server\share" is the share's root; "\\?\" and "\\.\" name no share.
    if (path.drive != 0 || path.parts.size() < 2 || path.parts[0] == "?" || path.parts[0] == ".") {
      return check;
    }
    root = "\\\\" + path.parts[0] + "\\" + path.parts[1] + "\\";
    path.parts.erase(path.parts.begin(), path.parts.begin() + 2);
  } else {
    // "C:Games" and "\Games" depend on the current folder or drive.
    if (path.drive == 0 || !path.rooted) return check;
    root = std::string(1, static_cast<char>(path.drive - 'a' + 'A')) + ":\\";
  }
  for (const std::string& name : path.parts) {
    if (name != "." && name != ".." && !IsPlainName(name)) return check;
  }
  const std::vector<std::string> names = platform::CollapseDots(path.parts);
  // A root: removal never deletes anything there, so such an install could not be removed.
  if (names.empty()) return check;
  if (!files.DirectoryExists(root)) {
    check.verdict = FolderVerdict::kNoDrive;
    return check;
  }
  const std::string folder = root + platform::JoinParts(names, names.size());
  const size_t folder_chars = CharCount(folder);
  if (folder_chars > kMaxFolderChars) return check;
  for (const std::string& name : known_names) {
    const size_t cut = FindLastChar(name, '\\');
    const size_t sub_folder = cut == std::string::npos ? 0 : CharCount(name.substr(0, cut)) + 1;
    if (folder_chars + 1 + CharCount(name) > kMaxPathChars ||
        folder_chars + sub_folder > kMaxFolderChars) {
      return check;
    }
  }
  check.verdict = FolderVerdict::kSound;
  check.folder = folder;
  return check;
}

}  // namespace koru
