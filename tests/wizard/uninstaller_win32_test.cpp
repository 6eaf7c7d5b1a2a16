// The removal against the real file system: read-only files, names whose second byte is
// a backslash, folders emptied bottom-up, and a climbing name next to a real file above;
// then the elevated deletions next to real links, and the work folder's access list.
#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"
#include "platform/memory/recorded_form_view.h"
#include "platform/memory/scripted_ui.h"
#include "platform/platform_win32_temp_folder.h"
#include "platform/win32/win32_env.h"
#include "platform/win32/win32_text.h"
#include "settings/paths.h"
#include "wizard/form_type.h"
#include "wizard/link_cases.h"
#include "wizard/uninstaller.h"

namespace koru {
namespace {

// Shortcuts below the temporary folder, and pauses not slept.
class TempShell : public platform::EnvWrapper {
 public:
  TempShell(platform::Env& target, std::string folder)
      : EnvWrapper(target), folder_(std::move(folder)) {}
  std::string SpecialFolder(int) override { return folder_; }
  std::string TempFolder() override { return folder_; }
  void SleepMs(uint32_t) override {}

 private:
  std::string folder_;
};

TEST(UninstallerWin32Test, DeletePage_EmptiesTheInstallFolderAndNothingOutside) {
  platform::Win32Env real;
  platform::testing::Win32TempFolder temp(real);
  ASSERT_FALSE(temp.path().empty());
  TempShell env(real, temp.path());
  platform::FileSystem& files = real.files();
  const std::string above = temp.path() + "\\Program";
  const std::string install = above + "\\ソフト\\";

  TKoruInstallSet settings;
  settings.Title = platform::testing::Win32TempFolder::UniqueName("ソフト");
  settings.Uninstaller = true;
  settings.InstalledFiles = {"game.exe", "data\\ソース\\表.txt", "..\\keep.txt",
                             "data/../../keep.txt"};
  for (const std::string& path : {install + "game.exe", install + "data\\ソース\\表.txt",
                                  install + "game.ini", above + "\\keep.txt"}) {
    ASSERT_TRUE(files.MakeDirectories(ExtractFilePath(path)));
    files.OpenFile(path, {platform::FileAccess::kWrite, platform::FileShare::kNone,
                          platform::FileDisposition::kCreateAlways});
  }
  ASSERT_TRUE(files.SetAttributes(install + "data\\ソース\\表.txt", platform::kAttrReadOnly));

  platform::ScriptedUserInterface ui;
  Uninstaller uninstaller;
  platform::RecordedFormView view(TFormType::Layout());
  TFormType form(env, ui, settings, nullptr, {install}, uninstaller);
  form.FormCreate(view);
  form.OnClick(kIdBtnNext);

  EXPECT_EQ(form.CurrentPage(), kPageExit);
  EXPECT_FALSE(files.DirectoryExists(install));
  EXPECT_TRUE(files.FileExists(above + "\\keep.txt"));
}

// Runs the host's /bin/<command> on the Unix paths of paths under Wine, which starts a
// host program like one of its own but gives no exit code: waits until the last path
// exists or not, as wanted. False outside Wine.
bool RunHost(std::wstring command, const std::vector<std::string>& paths, bool exists) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  const std::wstring program = L"Z:\\bin\\" + command.substr(0, command.find(L' '));
  for (const std::string& path : paths) {
    char* name = unix_name(platform::win32::Wide(path).c_str());
    command += L" " + std::wstring(name, name + std::strlen(name));  // ASCII names only
    ::HeapFree(::GetProcessHeap(), 0, name);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  const std::wstring last = platform::win32::Wide(paths.back());
  for (int i = 0; i < 100; ++i, ::Sleep(50)) {
    if ((::GetFileAttributesW(last.c_str()) != INVALID_FILE_ATTRIBUTES) == exists) return true;
  }
  return false;
}

// Wine makes no links itself; a host link into the prefix is a reparse point to it.
TEST(UninstallerWin32Test, HostLinks_AreNeverPassedThrough_WorkFolderIsPrivate) {
  platform::Win32Env real;
  platform::testing::Win32TempFolder temp(real);
  ASSERT_FALSE(temp.path().empty());
  TempShell env(real, temp.path());
  const std::string victim = temp.path() + "\\elsewhere\\x.txt";
  ASSERT_TRUE(real.files().MakeDirectories(ExtractFilePath(victim)));
  real.files().OpenFile(victim, {platform::FileAccess::kWrite, platform::FileShare::kNone,
                                 platform::FileDisposition::kCreateAlways});
  std::vector<std::string> links;
  ExpectNothingBehindLinksIsTouched(env, [&](const std::string& link) {
    links.push_back(link);
    EXPECT_TRUE(RunHost(L"ln -s", {ExtractFilePath(victim), link}, true)) << "not under Wine";
    EXPECT_EQ(real.files().GetAttributes(link).value_or(0) & platform::kAttrReparsePoint,
              platform::kAttrReparsePoint);
    return victim;
  });
  EXPECT_TRUE(RunHost(L"rm", links, false));

  // What Wine 8.0 reads back of the access list asked for: the Unix mode made from it, as
  // the owner's account and the system; a folder open to all would show Everyone too.
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(platform::win32::Wide(temp.path() + "\\~kbupdate").c_str(),
                                    SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    const PSID sid = &ace->SidStart;
    EXPECT_TRUE(::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                ::IsWellKnownSid(sid, WinLocalSystemSid) || ::EqualSid(sid, owner))
        << "ACE " << i;
  }
  ::LocalFree(descriptor);
}

}  // namespace
}  // namespace koru
