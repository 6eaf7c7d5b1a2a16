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
#include "wizard/copy_engine.h"
#include "wizard/form_type.h"
#include "wizard/shell_link.h"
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

// Wine's own export: the Unix path of a Windows path (UTF-8, freed with HeapFree); null
// outside Wine.
using UnixName = char*(CDECL*)(const WCHAR*);
UnixName WineUnixName() {
  return reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

// Runs the host program "Z:\\bin\\<command>" on the Unix paths of the given Windows paths,
// under Wine (which starts a Unix program like a Windows one, without an exit code), and
// waits until done() holds. False when this is no Wine or done() never holds.
template <typename Done>
bool RunHost(std::wstring command, const std::vector<std::string>& paths, Done done) {
  const UnixName unix_name = WineUnixName();
  if (unix_name == nullptr) return false;
  const std::wstring program = L"Z:\\bin\\" + command.substr(0, command.find(L' '));
  for (const std::string& path : paths) {
    char* name = unix_name(platform::win32::Wide(path).c_str());
    if (name == nullptr) return false;
    command += L" \"" + std::wstring(name, name + std::strlen(name)) + L"\"";  // ASCII names
    ::HeapFree(::GetProcessHeap(), 0, name);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  for (int i = 0; i < 100 && !done(); ++i) ::Sleep(50);
  return done();
}

// Wine makes no links itself (CreateSymbolicLinkW makes nothing); a host link into the
// prefix shows as one (0x410), so the cases are real links under Wine.
TEST(UninstallerWin32Test, HostLinks_AreNeitherEnteredNorEmptied_WorkFolderIsPrivate) {
  platform::Win32Env real;
  platform::testing::Win32TempFolder temp(real);
  ASSERT_FALSE(temp.path().empty());
  TempShell env(real, temp.path());
  platform::FileSystem& files = real.files();
  const std::string base = temp.path() + "\\";
  const std::string victim = base + "elsewhere\\x.txt";
  for (const std::string& path : {victim, base + "Links\\a.lnk"}) {
    ASSERT_TRUE(files.MakeDirectories(ExtractFilePath(path)));
    files.OpenFile(path, {platform::FileAccess::kWrite, platform::FileShare::kNone,
                          platform::FileDisposition::kCreateAlways});
  }
  const std::string work = CreateWorkFolder(env);
  ASSERT_EQ(work, base + "~kbupdate\\");

  // The access list asked for, read back. Wine 8.0 stores none: it keeps the Unix mode
  // made from it and reads that back as the owner's account and the system, with an ACE
  // for Everyone only where the folder is open to all (as a plain one is).
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(platform::win32::Wide(work).c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  const bool wine = WineUnixName() != nullptr;
  EXPECT_TRUE(wine || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  EXPECT_TRUE(wine || (control & SE_DACL_PROTECTED) != 0);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    const PSID sid = &ace->SidStart;
    EXPECT_TRUE(::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                ::IsWellKnownSid(sid, WinLocalSystemSid) || (wine && ::EqualSid(sid, owner)))
        << "ACE " << i;
  }
  ::LocalFree(descriptor);

  // A link inside the work folder, one as the next work folder's name, one as the
  // shortcut folder and one inside another shortcut folder; each leads to victim.
  const std::vector<std::string> links = {work + "link", base + "~kbupdate2", base + "Shortcuts",
                                          base + "Links\\sub"};
  for (const std::string& link : links) {
    if (!RunHost(L"ln -s", {ExtractFilePath(victim), link},
                 [&] { return files.GetAttributes(link).has_value(); })) {
      GTEST_SKIP() << "no host links here";
    }
    ASSERT_EQ(*files.GetAttributes(link) & platform::kAttrReparsePoint,
              platform::kAttrReparsePoint);
  }
  EXPECT_EQ(CreateWorkFolder(env), base + "~kbupdate3\\");
  DeleteFolderTree(env, work);
  DeleteFolderTree(env, base + "~kbupdate2");
  DeleteShortcutFolder(env, lnkCommonPrograms, "Shortcuts");
  DeleteShortcutFolder(env, lnkCommonPrograms, "Links");
  EXPECT_TRUE(files.FileExists(victim));
  EXPECT_FALSE(files.FileExists(base + "Links\\a.lnk"));
  EXPECT_TRUE(RunHost(L"rm", links, [&] { return !files.GetAttributes(links.back()); }));
}

}  // namespace
}  // namespace koru
