// The game's key below HKEY_CURRENT_USER\Software and its two string values.
#include "base/error.h"
#include "base/sjis.h"
#include "settings/install_set.h"
#include "settings/paths.h"

namespace koru {
namespace {

using platform::RegistryRoot;

constexpr const char* kSoftware = "Software";

// RegistryKey without its one leading backslash.
std::string GamePath(const std::string& registry_key) {
  // Only one backslash is removed: "\Maker\Game" gives "Maker\Game", and "\\Maker" keeps one.
  return registry_key.starts_with('\\') ? registry_key.substr(1) : registry_key;
}

// Software\path.
std::string BelowSoftware(const std::string& path) {
  std::string full = kSoftware;
  full += '\\';
  full += path;
  return full;
}

// Deletes Software\path with everything below it; false when Software cannot be opened.
bool DeleteBelowSoftware(platform::Registry& registry, const std::string& path) {
  // Opening Software only tests that the user's Software key can be reached. The opened key itself
  // is not kept.
  if (!registry.OpenKey(RegistryRoot::kCurrentUser, kSoftware, false, false)) return false;
  // For "Maker\Game", parent is what StripLastPathPart leaves and name is "Game" (a trailing
  // backslash is dropped first). An empty parent means the key sits directly below Software.
  std::string parent = path;
  StripLastPathPart(parent);
  const std::string whole = ExcludeTrailingBackslash(path);
  const size_t cut = FindLastChar(whole, '\\');
  const std::string name = cut == std::string::npos ? whole : whole.substr(cut + 1);
  // A failed deletion is not reported, and true is still returned.
  registry.DeleteKeyTree(RegistryRoot::kCurrentUser,
                         parent.empty() ? std::string(kSoftware) : BelowSoftware(parent), name);
  return true;
}

bool IsEmptyKey(platform::Registry& registry, const std::string& path) {
  const auto key = registry.OpenKey(RegistryRoot::kCurrentUser, BelowSoftware(path),
                                    /*create=*/false, /*writable=*/false);
  // A key that cannot be opened counts as not empty, which stops the climb in DeleteRegistryKey.
  return key && key->SubkeyCount() == 0 && key->ValueCount() == 0;
}

}  // namespace

std::string TKoruInstallSet::ReadRegValue(platform::Env& env, const std::string& name,
                                          const std::string& default_value) const {
  if (RegistryKey.empty()) return default_value;
  const auto key =
      env.registry().OpenKey(RegistryRoot::kCurrentUser, BelowSoftware(GamePath(RegistryKey)),
                             /*create=*/false, /*writable=*/false);
  if (!key) return default_value;
  const auto value = key->ReadValue(name);
  if (!value) return default_value;
  // A value that exists but is not a string throws instead of falling back to the default.
  if (!platform::IsStringType(value->type)) {
    throw KoruError(Format(kRegValueTypeError, name.c_str()));
  }
  return value->data;
}

void TKoruInstallSet::WriteRegValue(platform::Env& env, const std::string& name,
                                    const std::string& value) const {
  if (RegistryKey.empty()) return;
  // Unlike the read, this opens the key with create and write access.
  const auto key =
      env.registry().OpenKey(RegistryRoot::kCurrentUser, BelowSoftware(GamePath(RegistryKey)),
                             /*create=*/true, /*writable=*/true);
  // A key that cannot be created means the value was not set: say so.
  if (!key || !key->WriteString(name, value)) {
    throw KoruError(Format(kRegValueWriteError, name.c_str()));
  }
}

void TKoruInstallSet::DeleteRegistryKey(platform::Env& env) const {
  if (RegistryKey.empty()) return;
  std::string path = GamePath(RegistryKey);
  // A key of backslashes only would name Software itself.
  if (path.find_first_not_of('\\') == std::string::npos) return;
  platform::Registry& registry = env.registry();
  // If Software cannot be opened, no parent is examined either.
  if (!DeleteBelowSoftware(registry, path)) return;
  StripLastPathPart(path);
  // For "Maker\Game": Game is deleted, then Maker if it is now empty, and then the path is empty.
  // The loop ends before it could ever name Software.
  while (!path.empty()) {
    if (!IsEmptyKey(registry, path)) return;
    if (!DeleteBelowSoftware(registry, path)) return;
    StripLastPathPart(path);
  }
}

std::string TKoruInstallSet::ReadInstallPath(platform::Env& env) const {
  try {
    // Swallows the type error, so a non-string value reads as no installation.
    return ReadRegValue(env, kRegInstallPath, "");
  } catch (const KoruError&) {
    return std::string();
  }
}

bool TKoruInstallSet::IsInstalled(platform::Env& env) const {
  const std::string folder = ReadInstallPath(env);
  // AddBackslash guarantees a separator between the folder and ExeFile.
  return !folder.empty() && env.files().FileExists(AddBackslash(folder) + ExeFile);
}

}  // namespace koru
