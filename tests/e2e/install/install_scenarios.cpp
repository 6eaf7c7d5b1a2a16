// Installing, updating, starting and removing the sample game with the real program under
// Wine, every road a player or a game maker's package takes.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "base/sjis.h"
#include "e2e/install/install_support.h"
#include "launcher/start_form.h"
#include "platform/win32/win32_env.h"
#include "platform/win32/win32_text.h"
#include "storage/vrfiles.h"
#include "wizard/form_type.h"

namespace koru::e2e_launcher {
namespace {

using e2e::App;
using e2e::Process;
using e2e::Window;

// The road of a disc: the start menu, "インストール", the temporary copy.
Process StartInstallFromMenu(const std::string& program = "D:\\setup.exe") {
  App app = App::Start(program);
  const Window menu = app.WaitForWindow({.caption = kTitle});
  ::Sleep(300);
  e2e::Screenshot(menu, "menu");
  menu.Click(kIdBtnInstall);
  EXPECT_EQ(app.WaitForExit(), 0u);
  return Process::WaitFor("~kinstall.exe");
}

// The archive in folder verifies and has the sample disc's entries.
void ExpectArchiveLike(const std::string& folder, const std::string& disc) {
  platform::Win32Env env;
  TVrFileCollection installed(env);
  installed.Open(folder + "game.dat");
  EXPECT_TRUE(installed.VerifyChecksums());
  TVrFileCollection source(env);
  source.Open(disc + "\\game.dat");
  for (int i = 0; i < source.Count(); ++i) {
    const std::string& name = source.Entry(i).Name();
    if (name.empty() || name[0] == '\\' || name[0] == '/') continue;
    EXPECT_GE(installed.IndexOf(name), 0) << SjisToUtf8(name);
  }
}

void InstallSample() {
  PutSampleDisc("D:");
  const Process setup = StartInstallFromMenu();
  WalkToCopy(setup, "ようこそ");
  FinishWizard(setup, "install");
}

TEST(SetupInstall, SingleDiscFromTheMenuThenTheGameStartsAndTheRemovalTakesEverything) {
  InstallSample();
  const std::string folder = SampleInstallFolder();
  const TKoruInstallSet settings = InstalledSettings(folder);
  EXPECT_TRUE(settings.Uninstaller);
  ExpectInstalledFilesExist(folder, settings);
  for (const char* name : {"game.exe", "readme.txt", "install.exe", "install.dat", "game.dat"}) {
    EXPECT_GE(settings.IndexOfInstalledFile(name), 0) << name;
  }
  EXPECT_EQ(e2e::ReadFileBytes(folder + "game.exe"), e2e::ReadFileBytes("D:\\game.exe"));
  ExpectArchiveLike(folder, "D:");
  EXPECT_TEXT_EQ(
      e2e::ReadRegistryString(e2e::Hive::kCurrentUser, kGameKey, "InstallPath").value_or(""),
      folder);
  ExpectShortcuts(folder, /*with_readme=*/true);
  ExpectUninstallEntry(folder);
  EXPECT_TRUE(PendingDeletion(TemporaryCopy()));

  // From the disc again: "ゲームスタート" starts the installed game.
  {
    App app = App::Start("D:\\setup.exe");
    const Window menu = app.WaitForWindow({.caption = kTitle});
    menu.ById(kIdBtnStart).WaitUntilEnabled();
    menu.Click(kIdBtnStart);
    EXPECT_EQ(app.WaitForExit(), 0u);
    const Process game = Process::WaitFor("game.exe");
    const Window window = game.WaitForWindow({.caption = kTitle});
    ::Sleep(300);
    e2e::Screenshot(window, "game");
    // While the game runs, a setup ends silently.
    App again = App::Start("D:\\setup.exe");
    EXPECT_EQ(again.WaitForExit(), 0u);
    window.Close();
    EXPECT_EQ(game.WaitForExit(), 0u);
  }

  // Removal as a player does it: the uninstall shortcut's target, without an argument.
  e2e::WriteFileBytes(folder + "user-notes.txt", "mine");
  {
    App app = App::Start(folder + "install.exe");
    EXPECT_EQ(app.WaitForExit(), 0u);
    const Process copy = Process::WaitFor("~kinstall.exe");
    const Window wizard = copy.WaitForWindow({.caption = "アンインストール"});
    EXPECT_FALSE(wizard.ById(kIdCheckDelSave).Visible());
    ::Sleep(300);
    e2e::Screenshot(wizard, "uninst");
    wizard.Click(kIdBtnNext);
    FinishWizard(copy, "removal");
  }
  for (const std::string& name : settings.InstalledFiles) {
    EXPECT_FALSE(e2e::FileExists(folder + name)) << SjisToUtf8(name);
  }
  // The file the user added stays, and with it its folder.
  EXPECT_TRUE(e2e::FileExists(folder + "user-notes.txt"));
  EXPECT_FALSE(e2e::DirectoryExists(ShortcutFolder()));
  EXPECT_FALSE(e2e::RegistryKeyExists(e2e::Hive::kCurrentUser, kGameKey));
  EXPECT_FALSE(e2e::RegistryKeyExists(e2e::Hive::kCurrentUser, "Software\\KoruSample"));
}

TEST(SetupInstall, FromADownloadedFolderWithJapaneseAndABlankInItsName) {
  // The disc's files as a player unpacks a download: menu, temporary copy, whole wizard.
  const std::string source = "E:\\ゲーム 体験版";
  PutSampleDisc(source);
  const Process setup = StartInstallFromMenu(source + "\\setup.exe");
  WalkToCopy(setup, "ようこそ");
  FinishWizard(setup, "download");
  const std::string folder = SampleInstallFolder();
  ExpectInstalledFilesExist(folder, InstalledSettings(folder));
  ExpectArchiveLike(folder, source);
  ExpectShortcuts(folder, /*with_readme=*/true);
}

TEST(SetupInstall, KeyboardAloneWalksTheWholeInstall) {
  PutSampleDisc("D:");
  const Process setup = StartInstallFromMenu();
  const Window wizard = setup.WaitForWindow({.caption = "ようこそ"});
  const std::string folder = SampleInstallFolder();
  constexpr unsigned kAlt = 0x100;  // the access key of the letter
  struct Step {
    unsigned key;
    int focus;  // the control with the focus and the page afterwards
    const char* caption;
  };
  const Step steps[] = {
      {0, kIdBtnNext, "ようこそ"},
      {VK_ESCAPE, kIdBtnNext, "ようこそ"},  // answered No
      // Next is disabled while it holds the focus: the focus moves on.
      {VK_RETURN, kIdBtnAbort, "ライセンス契約"},
      {VK_TAB, kIdEditLicense, "ライセンス契約"},
      {VK_TAB, kIdCheckLicense, "ライセンス契約"},
      {VK_SPACE, kIdCheckLicense, "ライセンス契約"},
      // An access key focuses its button, then presses it.
      {kAlt | 'N', kIdBtnNext, "インストールするファイル"},
      {VK_TAB, kIdBtnAbort, "インストールするファイル"},
      {VK_TAB, kIdCheckData, "インストールするファイル"},  // past the disabled CheckProg
      {VK_SPACE, kIdCheckData, "インストールするファイル"},
      {VK_TAB, kIdCheckSound, "インストールするファイル"},
      {VK_SPACE, kIdCheckSound, "インストールするファイル"},
      // Enter on a check box presses the default button; the focus goes with the page.
      {VK_RETURN, kIdEditDir, "インストール先の選択"},
      // Enter in the folder list opens the highlighted folder, and back.
      {VK_TAB, kIdDirectory, "インストール先の選択"},
      {VK_DOWN, kIdDirectory, "インストール先の選択"},
      {VK_RETURN, kIdDirectory, "インストール先の選択"},
      {VK_UP, kIdDirectory, "インストール先の選択"},
      {VK_RETURN, kIdDirectory, "インストール先の選択"},
      {kAlt | 'N', kIdBtnNext, "インストール準備完了"},
      {VK_RETURN, kIdBtnAbort, "完了"},  // the hidden Next passes the focus on
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    if (step.key != 0) wizard.PressKey(step.key & 0xFF, (step.key & kAlt) != 0);
    if (step.key == VK_ESCAPE)
      e2e::Answer({.text = kAbortInstallQuestion, .button = e2e::Button::kNo});
    e2e::WaitUntil(
        [&] { return wizard.Caption() == step.caption && wizard.FocusId() == step.focus; },
        i + 1 == std::size(steps) ? 120000 : 5000);
    EXPECT_TEXT_EQ(wizard.Caption(), step.caption) << "step " << i;
    ASSERT_EQ(wizard.FocusId(), step.focus) << "step " << i;
    if (i == 15) EXPECT_NE(wizard.ById(kIdEditDir).Text() + "\\", folder);
    if (i == 17) EXPECT_TEXT_EQ(wizard.ById(kIdEditDir).Text() + "\\", folder);
  }
  // "完了": Enter presses the focused "閉じる(&C)", not the hidden Next.
  wizard.PressKey(VK_RETURN);
  EXPECT_EQ(setup.WaitForExit(60000), 0u);
  CloseShellWindows();
  ExpectInstalledFilesExist(folder, InstalledSettings(folder));
}

TEST(SetupInstall, BesideAnotherGameOfTheSameMaker) {
  // The maker's folder is there already: the default must not name it twice.
  const std::string other = e2e::SpecialFolder(38) + "\\KoruSample\\Other\\";
  e2e::MakeDirectories(other);
  e2e::WriteFileBytes(other + "other.dat", "other");
  InstallSample();
  ExpectInstalledFilesExist(SampleInstallFolder(), InstalledSettings(SampleInstallFolder()));
  EXPECT_FALSE(e2e::DirectoryExists(e2e::SpecialFolder(38) + "\\KoruSample\\KoruSample"));
  EXPECT_EQ(e2e::ReadFileBytes(other + "other.dat"), "other");
}

TEST(SetupInstall, RemovalWithSaveDataInTheProfile) {
  InstallSample();
  const std::string folder = SampleInstallFolder();
  const std::string saves = e2e::SpecialFolder(28) + "\\" + kTitle;
  e2e::MakeDirectories(saves);
  e2e::WriteFileBytes(saves + "\\save.dat", "progress");
  e2e::WriteFileBytes(folder + "save.dat", "progress");
  e2e::WriteFileBytes(folder + "game.ini", "[game]");
  // Removal from the list of installed programs: its UninstallString, as Windows starts it.
  std::string uninstall = ExpectUninstallEntry(folder);
  std::erase(uninstall, '"');
  App app = App::Start(uninstall);
  EXPECT_EQ(app.WaitForExit(), 0u);
  const Process copy = Process::WaitFor("~kinstall.exe");
  const Window wizard = copy.WaitForWindow({.caption = "アンインストール"});
  wizard.ById(kIdCheckDelSave).Click();
  ::Sleep(300);
  e2e::Screenshot(wizard, "uninst-with-saves");
  wizard.Click(kIdBtnNext);
  FinishWizard(copy, "removal");
  EXPECT_FALSE(e2e::DirectoryExists(saves));
  EXPECT_FALSE(e2e::DirectoryExists(folder));
  EXPECT_FALSE(UninstallEntryExists(folder));
  EXPECT_TRUE(PendingDeletion(TemporaryCopy()));
}

TEST(SetupInstall, TwoDiscsAskForTheSecond) {
  e2e::CopyTree(Fixture("two-discs\\disc1"), "D:");
  const Process setup = StartInstallFromMenu();
  WalkToCopy(setup, "ようこそ");
  const std::string prompt = "ディスク2を入れてからOKをクリックしてください";
  // A wrong disc is asked for again.
  const Window box = e2e::WaitForDialog("情報", setup.Id(), 60000);
  EXPECT_TEXT_EQ(e2e::MessageBoxText(box), prompt);
  e2e::Answer({.text = prompt, .button = e2e::Button::kOk});
  e2e::WaitForDialog("情報", setup.Id(), 30000);
  // The second disc goes in.
  for (const std::string& name : e2e::ListFolder("D:\\")) {
    ::DeleteFileW(platform::win32::Wide("D:\\" + name).c_str());
  }
  e2e::CopyTree(Fixture("two-discs\\disc2"), "D:");
  e2e::Answer({.text = prompt, .button = e2e::Button::kOk});
  FinishWizard(setup, "two-discs");
  const std::string folder = SampleInstallFolder();
  const TKoruInstallSet settings = InstalledSettings(folder);
  ExpectInstalledFilesExist(folder, settings);
  // What the first disc brought is recorded too.
  for (const char* name : {"game.exe", "readme.txt", "install.exe", "game.dat"}) {
    EXPECT_GE(settings.IndexOfInstalledFile(name), 0) << name;
  }
  platform::Win32Env env;
  TVrFileCollection installed(env);
  installed.Open(folder + "game.dat");
  EXPECT_TRUE(installed.VerifyChecksums());
  EXPECT_GE(installed.IndexOf("sound\\bgm01.ogg"), 0);
  EXPECT_GE(installed.IndexOf("シナリオ\\第一章.txt"), 0);
}

// What an install left that a player gets: the loose files and every live game.dat entry,
// by content. install.dat is left out: it says which disc came last.
std::map<std::string, std::string> InstalledGame(const std::string& folder) {
  std::map<std::string, std::string> game;
  for (const std::string& name : e2e::ListFolder(folder)) {
    if (name != "install.dat" && name != "game.dat" && name != "game.ext") {
      game[name] = e2e::ReadFileBytes(folder + name).value_or("");
    }
  }
  platform::Win32Env env;
  TVrFileCollection archive(env);
  archive.Open(folder + "game.dat");
  EXPECT_TRUE(archive.VerifyChecksums());
  for (int i = 0; i < archive.Count(); ++i) {
    const std::string& name = archive.Entry(i).Name();
    if (name == "install.dat" || name == "\\EOF\\") continue;
    MemoryStream content;
    LoadEntry(archive, content, name);
    game["game.dat:" + name] = std::string(content.Bytes().begin(), content.Bytes().end());
  }
  return game;
}

// The sample with a project file over several small disc images (the drive gets each
// image's contents in turn) installs what the same game from one disc installs.
TEST(SetupInstall, DiscImagesOfASplitGameInstallLikeOneDisc) {
  const std::string one_disc_folder = "C:\\OneDisc\\";
  e2e::CopyTree(Fixture("kpb-disc"), "D:");
  const Process one = StartInstallFromMenu();
  WalkToCopy(one, "ようこそ", one_disc_folder);
  FinishWizard(one, "kpb-disc");
  const std::map<std::string, std::string> one_disc = InstalledGame(one_disc_folder);
  ASSERT_GT(one_disc.count("game.dat:koru.kpb"), 0u);

  auto put_disc = [](int number) {
    for (const std::string& name : e2e::ListFolder("D:\\")) {
      const std::wstring path = platform::win32::Wide("D:\\" + name);
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only, as on a disc
      ::DeleteFileW(path.c_str());
    }
    e2e::CopyTree(Fixture("split-discs\\disc" + std::to_string(number)), "D:");
  };
  put_disc(1);
  const Process setup = StartInstallFromMenu();
  WalkToCopy(setup, "ようこそ", SampleInstallFolder());
  int discs = 1;
  while (e2e::DirectoryExists(Fixture("split-discs\\disc" + std::to_string(discs + 1)))) {
    const std::string prompt =
        "ディスク" + std::to_string(++discs) + "を入れてからOKをクリックしてください";
    e2e::WaitForDialog("情報", setup.Id(), 60000);
    put_disc(discs);
    e2e::Answer({.text = prompt, .button = e2e::Button::kOk});
  }
  EXPECT_GE(discs, 3);
  FinishWizard(setup, "split-discs");
  const std::string folder = SampleInstallFolder();
  EXPECT_EQ(InstalledGame(folder), one_disc);
  EXPECT_EQ(InstalledSettings(folder).DiscIndex, discs - 1);
}

// vfkit's resource writer, read back by the system: the archive, and the resources the
// program had (its manifest) still found.
std::optional<std::string> ResourceOf(const std::string& program, const wchar_t* name,
                                      const wchar_t* type) {
  HMODULE module =
      ::LoadLibraryExW(platform::win32::Wide(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = module != nullptr ? ::FindResourceW(module, name, type) : nullptr;
  HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
  std::optional<std::string> bytes;
  if (loaded != nullptr) {
    bytes.emplace(static_cast<const char*>(::LockResource(loaded)),
                  ::SizeofResource(module, found));
  }
  if (module != nullptr) ::FreeLibrary(module);
  return bytes;
}

// Both programs are signed (make-fixtures.sh).
TEST(SetupInstall, SelfContainedProgramsInstall) {
  const std::string resource = Fixture("setup_resource.exe");
  EXPECT_EQ(ResourceOf(resource, L"DUMMY", L"BINTYPE"),
            e2e::ReadFileBytes(Fixture("sample-disc\\game.dat")));
  EXPECT_TRUE(ResourceOf(resource, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)).has_value());
  for (const char* program : {"setup_sfx.exe", "setup_resource.exe"}) {
    SCOPED_TRACE(program);
    const std::string path = std::string("E:\\") + program;
    ::CopyFileW(platform::win32::Wide(Fixture(program)).c_str(),
                platform::win32::Wide(path).c_str(), FALSE);
    const Process setup = StartInstallFromMenu(path);
    WalkToCopy(setup, "ようこそ");
    FinishWizard(setup, program);
    const std::string folder = SampleInstallFolder();
    ExpectArchiveLike(folder, Fixture("sample-disc"));
    EXPECT_TRUE(InstalledSettings(folder).Uninstaller);
  }
}

TEST(SetupInstall, ExtractFilesUnpacksInPlace) {
  e2e::CopyTree(Fixture("extract-disc"), "D:");
  App app = App::Start("D:\\setup.exe");
  app.WaitForWindow({.caption = kTitle}).Click(kIdBtnInstall);
  // No temporary copy: the wizard runs in this process.
  WalkToCopy(app, "ようこそ");
  FinishWizard(app, "extract");
  const std::string folder = SampleInstallFolder();
  EXPECT_EQ(e2e::ReadFileBytes(folder + "game.exe"), e2e::ReadFileBytes("D:\\game.exe"));
  EXPECT_EQ(e2e::ReadFileBytes(folder + "install.exe"), e2e::ReadFileBytes("D:\\setup.exe"));
  const TKoruInstallSet settings = InstalledSettings(folder);
  EXPECT_GE(settings.IndexOfInstalledFile("game.exe"), 0);
}

TEST(SetupInstall, WindowsFolderRecordsNothing) {
  e2e::CopyTree(Fixture("windows-disc"), "D:");
  // InstallType 2 skips the start menu: the wizard runs at once.
  App app = App::Start("D:\\setup.exe");
  WalkToCopy(app, "ようこそ");
  FinishWizard(app, "windows");
  char windows[MAX_PATH] = {};
  ::GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string folder = std::string(windows) + "\\";
  EXPECT_TRUE(e2e::FileExists(folder + "game.exe"));
  EXPECT_FALSE(e2e::FileExists(folder + "install.dat"));
  EXPECT_FALSE(e2e::RegistryKeyExists(e2e::Hive::kCurrentUser, kGameKey));
  EXPECT_FALSE(e2e::DirectoryExists(ShortcutFolder()));
}

TEST(SetupInstall, UpdatesAnInstalledGameAndAnExecutableWithItsArchive) {
  InstallSample();
  const std::string folder = SampleInstallFolder();
  const size_t installed_files = InstalledSettings(folder).InstalledFiles.size();
  e2e::CopyTree(Fixture("update"), "E:\\update");
  {
    App app = App::Start("E:\\update\\update.exe");
    WalkToCopy(app, "ようこそ");
    FinishWizard(app, "update");
  }
  platform::Win32Env env;
  {
    TVrFileCollection archive(env);
    archive.Open(folder + "game.dat");
    EXPECT_TRUE(archive.VerifyChecksums());
    MemoryStream config;
    LoadEntry(archive, config, "data\\config.ini");
    EXPECT_NE(std::string(config.Bytes().begin(), config.Bytes().end()).find("width=1024"),
              std::string::npos);
    EXPECT_GE(archive.IndexOf("data\\patch.txt"), 0);
  }
  const TKoruInstallSet settings = InstalledSettings(folder);
  EXPECT_TRUE(settings.Uninstaller);
  EXPECT_GE(settings.InstalledFiles.size(), installed_files);
  EXPECT_GE(settings.IndexOfInstalledFile("game.ext"), 0);

  // A game that is only an executable carrying its archive: rebuilt and put back.
  e2e::MakeDirectories("C:\\ExeGame");
  ::CopyFileW(platform::win32::Wide(Fixture("exe-game\\game.exe")).c_str(),
              L"C:\\ExeGame\\game.exe", FALSE);
  {
    App app = App::Start("E:\\update\\update.exe");
    WalkToCopy(app, "ようこそ", "C:\\ExeGame");
    FinishWizard(app, "exe-update");
  }
  TVrFileCollection rebuilt(env);
  rebuilt.Open("C:\\ExeGame\\game.exe");
  EXPECT_TRUE(rebuilt.VerifyChecksums());
  EXPECT_GE(rebuilt.IndexOf("data\\patch.txt"), 0);
  EXPECT_GE(rebuilt.IndexOf("graphics\\back.mur"), 0);
  EXPECT_FALSE(e2e::FileExists("C:\\ExeGame\\install.dat"));
}

// Fills the drive of path until free_bytes remain: the file grows until the drive refuses,
// then gives back free_bytes. False when the drive is not a small one (F: became a plain
// folder where no tmpfs could be mounted).
bool FillDriveLeaving(const std::wstring& path, int64_t free_bytes) {
  ULARGE_INTEGER total{};
  if (!::GetDiskFreeSpaceExW(L"F:\\", nullptr, &total, nullptr) ||
      total.QuadPart > (uint64_t{64} << 20)) {
    return false;
  }
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<char> block(4096, 'f');
  ::SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  while (::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
         written == block.size()) {
  }
  LARGE_INTEGER size{};
  ::GetFileSizeEx(file, &size);
  size.QuadPart = std::max<int64_t>(0, size.QuadPart - free_bytes);
  ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
  ::SetEndOfFile(file);
  ::CloseHandle(file);
  return true;
}

TEST(SetupInstall, UpdateOnAFullDriveLeavesTheGameWholeAndARetryWorks) {
  PutSampleDisc("D:");
  {
    const Process setup = StartInstallFromMenu();
    WalkToCopy(setup, "ようこそ", "F:\\Game");
    FinishWizard(setup, "install");
  }
  e2e::CopyTree(Fixture("update"), "E:\\update");
  platform::Win32Env env;
  // From a full drive up: each update that fails must leave the game whole, until one fits.
  bool updated = false;
  for (int64_t free_kib = 0; free_kib <= 64 && !updated; free_kib += free_kib == 0 ? 12 : 4) {
    if (!FillDriveLeaving(L"F:\\filler", free_kib << 10)) GTEST_SKIP() << "F: is no small drive";
    App app = App::Start("E:\\update\\update.exe");
    const Window wizard = WalkToCopy(app, "ようこそ", "F:\\Game");
    std::optional<Window> error_box;
    e2e::WaitUntil(
        [&] {
          if (Window::Find({.caption = "完了", .process_id = app.Id()})) return true;
          error_box = Window::Find({.class_name = "#32770", .process_id = app.Id()});
          return error_box.has_value();
        },
        120000);
    if (error_box) {
      e2e::Screenshot("full-" + std::to_string(free_kib));
      const std::string text = e2e::Answer({.text = "", .text_contains = true});
      std::printf("%lld KiB free: %s\n", static_cast<long long>(free_kib),
                  SjisToUtf8(text).c_str());
      wizard.Click(kIdBtnAbort);
      e2e::Answer({.text = kAbortInstallQuestion, .button = e2e::Button::kYes});
      app.WaitForExit(60000);
    } else {
      FinishWizard(app, "update");
      updated = true;
    }
    TVrFileCollection archive(env);
    archive.Open("F:\\Game\\game.dat");
    EXPECT_TRUE(archive.VerifyChecksums()) << free_kib;
    EXPECT_GE(archive.IndexOf("graphics\\back.mur"), 0) << free_kib;
    EXPECT_EQ(InstalledSettings("F:\\Game\\").Uninstaller, true) << free_kib;
  }
  // With room again, the same update completes.
  ::DeleteFileW(L"F:\\filler");
  if (!updated) {
    App app = App::Start("E:\\update\\update.exe");
    WalkToCopy(app, "ようこそ", "F:\\Game");
    FinishWizard(app, "update-with-room");
  }
  TVrFileCollection archive(env);
  archive.Open("F:\\Game\\game.dat");
  EXPECT_TRUE(archive.VerifyChecksums());
  EXPECT_GE(archive.IndexOf("data\\patch.txt"), 0);
}

}  // namespace
}  // namespace koru::e2e_launcher
