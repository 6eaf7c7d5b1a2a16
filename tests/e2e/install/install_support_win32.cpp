/*
 * Drives the setup wizard page by page by reading its window caption, then checks what the install
 * left behind by reading install.dat, the shortcut files, the registry entry, the list of pending
 * deletions and the text printed by Wine's uninstaller. WalkToCopy brings the wizard to its copy
 * page and FinishWizard waits for the exit page, so WalkToCopy runs first. InstalledSettings
 * supplies the expected title and executable to ExpectUninstallEntry. Checks use EXPECT so a
 * failure lets the test go on; only the ASSERT in ExpectShortcuts leaves early, and it leaves only
 * that function.
 */
#include <windows.h>

#include <algorithm>

#include "base/sjis.h"
#include "e2e/install/install_support.h"
#include "platform/win32/win32_com.h"
#include "platform/win32/win32_env.h"
#include "platform/win32/win32_text.h"
#include "settings/paths.h"
#include "wizard/form_type.h"
#include "wizard/uninstall_entry.h"

namespace koru::e2e_launcher {

// The trailing backslash matters: callers append file names directly, as in folder +
// "install.dat".
std::string SampleInstallFolder() { return e2e::SpecialFolder(38) + "\\KoruSample\\SampleGame\\"; }

std::string ShortcutFolder() { return e2e::SpecialFolder(23) + "\\" + kTitle + "\\"; }

e2e::Window WalkToCopy(const e2e::Process& setup, const std::string& first_caption,
                       const std::string& folder) {
  e2e::Window wizard = setup.WaitForWindow({.caption = first_caption});
  // Each pass either returns on the copy page or clicks Next once and waits for the page to
  // change; after ten pages without the copy page, the wizard is returned as it is after a
  // recorded failure.
  for (int step = 0; step < 10; ++step) {
    ::Sleep(300);
    const std::string caption = wizard.Caption();
    if (caption == "ファイルコピー") return wizard;
    // The box is clicked only when it is unchecked, and the walk waits for Next to enable, so the
    // click below really advances the page.
    if (caption == "ライセンス契約" && !wizard.ById(kIdCheckLicense).Checked()) {
      wizard.Click(kIdCheckLicense);
      wizard.ById(kIdBtnNext).WaitUntilEnabled();
    }
    // An empty folder leaves the wizard's default path in the edit box.
    if (caption == "インストール先の選択" && !folder.empty()) wizard.ById(kIdEditDir).Type(folder);
    if (caption == "インストールするファイル") {
      // Every component the disc offers.
      for (int id : {kIdCheckData, kIdCheckSound, kIdCheckMovie}) {
        const e2e::Control box = wizard.ById(id);
        if (box.Visible() && !box.Checked()) box.Click();
      }
    }
    // Screenshots are numbered from 1, one for each page passed.
    e2e::Screenshot(wizard, "page-" + std::to_string(step + 1));
    wizard.Click(kIdBtnNext);
    e2e::WaitUntil(
        [&] {
          // A nearly full drive asks whether to go on; the player does. (Only the folder page
          // asks it: a box after "インストール" is the copy's own, for the scenario.)
          if (caption == "インストール先の選択" &&
              e2e::Window::Find(
                  {.caption = "警告", .class_name = "#32770", .process_id = setup.Id()})) {
            e2e::Answer({.text = "ドライブにじゅうぶんな空き容量がありません",
                         .button = e2e::Button::kYes,
                         .text_contains = true,
                         .process_id = setup.Id()});
          }
          // `caption` is this pass's page, read before the click, so the wait ends once any other
          // page is shown, or after 15 seconds.
          return wizard.Caption() != caption;
        },
        15000);
  }
  ADD_FAILURE() << "the wizard never reached its copy page";
  return wizard;
}

void CloseShellWindows() {
  // The folder of the shortcuts and the readme, which the install opened in the shell.
  for (const char* window_class : {"ExplorerWClass", "CabinetWClass", "Notepad"}) {
    // Find is repeated because several windows of one class may be open; waiting for each to close
    // keeps Find from returning a window that is still closing.
    while (const std::optional<e2e::Window> window =
               e2e::Window::Find({.class_name = window_class})) {
      window->Close();
      window->WaitUntilClosed();
    }
  }
}

void FinishWizard(const e2e::Process& setup, const std::string& prefix) {
  // Up to two minutes, which covers the whole file copy.
  const e2e::Window wizard = setup.WaitForWindow({.caption = "完了"}, 120000);
  ::Sleep(400);
  e2e::Screenshot(wizard, prefix + "-exit");
  // On the exit page the abort button serves as the close button, so its label is checked before
  // it is clicked.
  EXPECT_TEXT_EQ(wizard.ById(kIdBtnAbort).Text(), "閉じる(&C)");
  wizard.Click(kIdBtnAbort);
  EXPECT_EQ(setup.WaitForExit(60000), 0u);
  CloseShellWindows();
}

TKoruInstallSet InstalledSettings(const std::string& folder) {
  platform::Win32Env env;
  TKoruInstallSet settings;
  // `folder` must end with a backslash, as SampleInstallFolder's does.
  settings.LoadFromFile(env, folder + "install.dat");
  return settings;
}

void ExpectInstalledFilesExist(const std::string& folder, const TKoruInstallSet& settings) {
  for (const std::string& name : settings.InstalledFiles) {
    // Names are Shift-JIS, so they are converted before they appear in a failure message.
    EXPECT_TRUE(e2e::FileExists(folder + name)) << SjisToUtf8(name);
  }
}

void ExpectShortcuts(const std::string& folder, bool with_readme) {
  // Keeps COM initialised while the shell links are read.
  platform::win32::ComApartment com;
  platform::Win32Env env;
  struct Expected {
    std::string name;
    std::string target;
    int icon;
  };
  // The uninstaller's shortcut points at install.exe with icon index 1; the game's and the
  // readme's use index 0.
  std::vector<Expected> expected = {{kTitle, "game.exe", 0},
                                    {std::string(kTitle) + "のアンインストール", "install.exe", 1}};
  if (with_readme) expected.push_back({"お読みください", "readme.txt", 0});
  for (const Expected& link : expected) {
    const std::string path = ShortcutFolder() + link.name + ".lnk";
    const std::optional<platform::ShellLinkFields> fields = env.shell().LoadShellLink(path);
    ASSERT_TRUE(fields.has_value()) << SjisToUtf8(path);
    EXPECT_TRUE(EqualsIgnoreCase(fields->target, folder + link.target))
        << SjisToUtf8(fields->target);
    // AddBackslash lets a working folder stored without its trailing backslash still match
    // `folder`.
    EXPECT_TRUE(EqualsIgnoreCase(AddBackslash(fields->working_folder), folder))
        << SjisToUtf8(fields->working_folder);
    EXPECT_EQ(fields->icon_index, link.icon) << SjisToUtf8(link.name);
  }
}

bool PendingDeletion(const std::string& copy) {
  const std::vector<std::string> pending = PendingDeletions();
  return std::any_of(pending.begin(), pending.end(),
                     [&](const std::string& name) { return EqualsIgnoreCase(name, copy); });
}

std::string TemporaryCopy() { return e2e::EnvironmentVariable("TEMP") + "\\~kinstall.exe"; }

}  // namespace koru::e2e_launcher

namespace koru::e2e_launcher {
namespace {

std::string EntryKey(const std::string& folder) {
  // The key's name comes from the install folder, so each folder has its own entry.
  return std::string(kUninstallKeyParent) + "\\" + UninstallKeyName(folder);
}

// What a console program prints, converted from the console's code page to Shift-JIS.
std::string ConsoleOutput(std::wstring command_line) {
  // The handles are inheritable so that the child can receive the write end as its stdout and
  // stderr.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return {};
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  ::CloseHandle(write);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // If the process failed to start, nothing is read and the function returns an empty string.
  while (started && ::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(read);
  if (started) {
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  // Wine's console programs print in the OEM code page when their output is a pipe.
  std::wstring text(bytes.size(), L'\0');
  // One wide character per byte is enough room; if conversion fails, n is 0 and the text is
  // emptied.
  const int n = ::MultiByteToWideChar(::GetOEMCP(), 0, bytes.data(), static_cast<int>(bytes.size()),
                                      text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(n, 0)));
  // The result is Shift-JIS, like the settings' strings, so find() below compares like with like.
  return platform::win32::Narrow(text);
}

}  // namespace

std::string ExpectUninstallEntry(const std::string& folder) {
  const std::string key = EntryKey(folder);
  const auto value = [&](const char* name) {
    return e2e::ReadRegistryString(e2e::Hive::kLocalMachine, key, name).value_or("");
  };
  const TKoruInstallSet settings = InstalledSettings(folder);
  EXPECT_TEXT_EQ(value("DisplayName"), settings.Title);
  EXPECT_TEXT_EQ(value("UninstallString"), "\"" + folder + "install.exe\"");
  EXPECT_TEXT_EQ(value("DisplayIcon"), folder + settings.ExeFile);
  // Unlike the other paths, InstallLocation is stored without its trailing backslash.
  EXPECT_TEXT_EQ(value("InstallLocation"), ExcludeTrailingBackslash(folder));
  EXPECT_GT(e2e::ReadRegistryDword(e2e::Hive::kLocalMachine, key, "EstimatedSize").value_or(0), 0u);
  EXPECT_EQ(e2e::ReadRegistryDword(e2e::Hive::kLocalMachine, key, "NoModify"), 1u);
  EXPECT_EQ(e2e::ReadRegistryDword(e2e::Hive::kLocalMachine, key, "NoRepair"), 1u);
  const std::string listed = ConsoleOutput(L"uninstaller.exe --list");
  EXPECT_NE(listed.find(UninstallKeyName(folder)), std::string::npos) << SjisToUtf8(listed);
  // Only under code page 932 can the console output carry the Japanese title.
  if (::GetACP() == 932)
    EXPECT_NE(listed.find(settings.Title), std::string::npos) << SjisToUtf8(listed);
  return value("UninstallString");
}

bool UninstallEntryExists(const std::string& folder) {
  return e2e::RegistryKeyExists(e2e::Hive::kLocalMachine, EntryKey(folder));
}

}  // namespace koru::e2e_launcher
