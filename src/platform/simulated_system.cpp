#include "platform/simulated_system.h"

#include "base/error.h"
#include "base/sjis.h"

namespace koru::platform {
namespace {

// Shares the table's byte vector, so the data stays valid even after AddResource replaces that
// entry.
class TableResource : public ResourceData {
 public:
  explicit TableResource(std::shared_ptr<const std::vector<uint8_t>> bytes)
      : bytes_(std::move(bytes)) {}
  const uint8_t* data() const override { return bytes_->data(); }
  size_t size() const override { return bytes_->size(); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// A string as Windows keeps it in a REG_MULTI_SZ: UTF-16LE with a terminating NUL.
std::string Utf16Bytes(const std::string& sjis) {
  // Each UTF-16 unit is written low byte first: "ab" gives 61 00 62 00, then the two NUL bytes of
  // the terminator, and "" gives just those two.
  std::string bytes;
  for (const char16_t unit : SjisToUtf16(sjis)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  bytes.append(2, '\0');
  return bytes;
}

}  // namespace

SimulatedSystem::SimulatedSystem(FileSystem& files, MemoryRegistry& registry, std::string user_name,
                                 bool make_profile_folder)
    : files_(files), registry_(registry), user_name_(std::move(user_name)) {
  const std::string profile_list =
      "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + std::string(kUserSid);
  // The key is opened with create set, so seeding works on an empty registry; a failed open skips
  // the write without error.
  if (auto key = registry_.OpenKey(RegistryRoot::kLocalMachine, profile_list, true, true)) {
    key->WriteString("ProfileImagePath", ProfileFolder());
  }
  const std::string shell_folders = std::string(kUserSid) +
                                    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                    "User Shell Folders";
  if (auto key = registry_.OpenKey(RegistryRoot::kUsers, shell_folders, true, true)) {
    key->WriteValue("Local AppData",
                    {RegistryValueType::kExpandString, "%USERPROFILE%\\AppData\\Local"});
  }
  // With make_profile_folder false, the file system is left untouched.
  if (make_profile_folder) files_.MakeDirectories(ProfileFolder());
}

std::string SimulatedSystem::ProfileFolder() const { return "C:\\users\\" + user_name_; }

// Creates the folder on every call and answers with a trailing backslash.
std::string SimulatedSystem::TempFolder() {
  const std::string folder = ProfileFolder() + "\\Temp";
  files_.MakeDirectories(folder);
  return folder + "\\";
}

std::string SimulatedSystem::WindowsFolder() { return "C:\\windows"; }

std::string SimulatedSystem::SystemFolder() { return "C:\\windows\\system32"; }

std::string SimulatedSystem::SpecialFolder(int csidl) {
  // The owner is recorded before the switch, so a call with an unknown identifier is recorded too
  // before it throws.
  special_folder_owners_.push_back(ModalWindows::Innermost());
  std::string folder;
  switch (csidl) {
    case kCsidlPrograms:
      folder = ProfileFolder() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
      break;
    case kCsidlCommonPrograms:
      folder = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
      break;
    case kCsidlLocalAppData:
      folder = ProfileFolder() + "\\AppData\\Local";
      break;
    case kCsidlProgramFiles:
      folder = "C:\\Program Files";
      break;
    default:
      // What the shell answers for an identifier it does not know (E_INVALIDARG).
      throw KoruError("パラメーターが間違っています。");
  }
  // Every known folder exists once its path is returned.
  files_.MakeDirectories(folder);
  return folder;
}

std::string SimulatedSystem::ExecutablePath() { return executable_path_; }

bool SimulatedSystem::IsNtFamily() { return true; }

bool SimulatedSystem::IsUserAdmin() { return user_admin_; }

bool SimulatedSystem::DeleteAtRestart(const std::string& path) {
  // An empty path is refused before the registry is opened.
  if (path.empty()) return false;
  auto key = registry_.OpenKey(RegistryRoot::kLocalMachine, kSessionManagerKey, true, true);
  if (!key) return false;
  // Pairs of NUL-terminated names (source, empty target), the list ending in one more NUL.
  std::string list;
  if (auto old = key->ReadValue(kPendingRenameValue)) {
    list = old->data;
    // Drops the list's final two-byte terminator so that the new pair goes before it; a value
    // shorter than two bytes is kept whole.
    if (list.size() >= 2) list.resize(list.size() - 2);
  }
  list += Utf16Bytes("\\??\\" + path) + Utf16Bytes("");
  list.append(2, '\0');
  if (!key->WriteValue(kPendingRenameValue, {RegistryValueType::kOther, list})) return false;
  // A path is recorded only once the registry write has succeeded.
  restart_deletions_.push_back(path);
  return true;
}

std::unique_ptr<ResourceData> SimulatedSystem::LoadModuleResource(const std::string& module_path,
                                                                  const std::string& name,
                                                                  const std::string& type,
                                                                  bool* module_loaded) {
  // The program's own executable named by its path is the own module too.
  const std::string module =
      EqualsIgnoreCase(module_path, executable_path_) ? std::string() : AsciiLower(module_path);
  // A module counts as loaded when it is the program's own, exists as a file, or has any entry in
  // the table, even when the requested resource is missing; module_loaded lets callers tell that
  // case from an unloaded module.
  bool loaded = module.empty() || files_.FileExists(module_path);
  for (const auto& entry : resources_) {
    if (std::get<0>(entry.first) == module) loaded = true;
  }
  if (module_loaded != nullptr) *module_loaded = loaded;
  if (!loaded) return nullptr;
  // The module is lowercased and type and name uppercased, as in AddResource, so all three match
  // without regard to case.
  auto it = resources_.find({module, AsciiUpper(type), AsciiUpper(name)});
  if (it == resources_.end()) return nullptr;
  return std::make_unique<TableResource>(it->second);
}

void SimulatedSystem::SetExecutablePath(std::string path) { executable_path_ = std::move(path); }

void SimulatedSystem::SetUserAdmin(bool admin) { user_admin_ = admin; }

void SimulatedSystem::AddResource(const std::string& module, const std::string& name,
                                  const std::string& type, std::vector<uint8_t> bytes) {
  // A second resource with the same module, type and name replaces the first.
  resources_[{AsciiLower(module), AsciiUpper(type), AsciiUpper(name)}] =
      std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

bool SimulatedSystem::IsValidMutexName(const std::string& name) {
  // The length limit applies to the whole name, prefix included.
  if (name.size() > 260) return false;
  std::string_view rest = name;
  // Only the first matching prefix is stripped: "Global\Name" passes, while "Global\a\b" and
  // "Local\Global\x" keep a backslash and fail.
  for (std::string_view prefix : {"Global\\", "Local\\"}) {
    if (rest.substr(0, prefix.size()) == prefix) {
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  return FindFirstChar(rest, '\\') == std::string_view::npos;
}

}  // namespace koru::platform
