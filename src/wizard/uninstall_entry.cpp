#include "wizard/uninstall_entry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/error.h"
#include "base/sjis.h"
#include "settings/install_folder_token.h"
#include "settings/paths.h"
#include "storage/crc32.h"
#include "wizard/uninstaller.h"

namespace koru {
namespace {

constexpr const char* kUninstallerName = "install.exe";
// "~" and eight hexadecimal digits.
constexpr size_t kHashSuffixLength = 9;

platform::RegistryValue Dword(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  return {platform::RegistryValueType::kDword, bytes};
}

// KiB of the installed files, rounded up; what the list of programs shows as the size.
uint32_t InstalledKiB(platform::Env& env, const TKoruInstallSet& settings,
                      const std::string& install_folder) {
  int64_t bytes = 0;
  for (const std::string& name : settings.InstalledFiles) {
    const std::string path = InstalledFilePath(env, install_folder, name);
    if (!path.empty()) bytes += env.files().GetFileSize(path).value_or(0);
  }
  const int64_t kib = (bytes + 1023) / 1024;
  return static_cast<uint32_t>(std::min<int64_t>(kib, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::string UninstallKeyName(std::string_view install_folder) {
  const std::string token = InstallFolderToken(install_folder);
  if (token.size() <= kMaxUninstallKeyName) return token;
  // Cut at a whole character, so no lead byte is left without its second byte.
  size_t keep = 0;
  while (keep < token.size() &&
         keep + CharLengthAt(token, keep) <= kMaxUninstallKeyName - kHashSuffixLength) {
    keep += CharLengthAt(token, keep);
  }
  return token.substr(0, keep) +
         Format("~%08X", static_cast<unsigned>(
                             Crc32Update(0, token.data(), static_cast<int64_t>(token.size()))));
}

bool WriteUninstallEntry(platform::Env& env, const TKoruInstallSet& settings,
                         const std::string& install_folder) {
  if (install_folder.empty()) return false;
  const auto key = env.registry().OpenKey(
      platform::RegistryRoot::kLocalMachine,
      std::string(kUninstallKeyParent) + "\\" + UninstallKeyName(install_folder),
      /*create=*/true, /*writable=*/true);
  if (!key) return false;
  const std::string folder = AddBackslash(install_folder);
  bool written = key->WriteString("DisplayName", settings.Title);
  // The road of the removal shortcut: the installed copy of this program.
  written &= key->WriteString("UninstallString", "\"" + folder + kUninstallerName + "\"");
  written &= key->WriteString("DisplayIcon", folder + settings.ExeFile);
  written &= key->WriteString("InstallLocation", ExcludeTrailingBackslash(folder));
  written &= key->WriteValue("EstimatedSize", Dword(InstalledKiB(env, settings, folder)));
  written &= key->WriteValue("NoModify", Dword(1));
  written &= key->WriteValue("NoRepair", Dword(1));
  return written;
}

void DeleteUninstallEntry(platform::Env& env, std::string_view install_folder) {
  // An empty name would be the Uninstall key itself.
  if (install_folder.empty()) return;
  env.registry().DeleteKeyTree(platform::RegistryRoot::kLocalMachine, kUninstallKeyParent,
                               UninstallKeyName(install_folder));
}

}  // namespace koru
