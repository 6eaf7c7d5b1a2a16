/*
 * Tests InstallEntry::Run, which uses the command line, the settings and the environment to choose
 * a road. It may refuse, end silently, show the start menu, hand over to a temporary copy, or run
 * the wizard. The fixture keeps settings in settings_ and writes them to the disc as install.dat
 * and again inside game.dat. RecordingWindows stands in for the forms: it counts start menus,
 * records wizard runs, and answers the menu with start_menu_answer. Any change to settings_ after
 * SetUp reaches Run only after PutDisc writes the files again.
 */
#include "launcher/install_entry.h"

#include <gtest/gtest.h>

#include "launcher/launcher_test_support.h"
#include "platform/env_wrapper.h"
#include "platform/memory/memory_env.h"
#include "platform/memory/scripted_ui.h"

namespace koru {
namespace {

using platform::kResultCancel;
using platform::kResultOk;
using platform::MemoryEnv;
using platform::MutexProbe;
using testing::Bytes;
using testing::RecordingWindows;
using testing::WriteArchive;

// The title doubles as a mutex name: while another process holds it, Run ends without showing
// anything.
constexpr const char* kTitle = "サンプルゲーム";
// This is where the tests expect the game's values: "Software" followed by the settings'
// RegistryKey, which starts with a backslash.
constexpr const char* kGameKey = "Software\\Koru\\Sample";

class InstallEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.files().AddDrive('D');
    settings_.Title = kTitle;
    settings_.ExeFile = "game.exe";
    settings_.RegistryKey = "\\Koru\\Sample";
    PutDisc("D:\\");
    SetProgram("D:\\setup.exe");
  }

  // The program's content, "MZ program", is later compared with the temporary copy to show that
  // the running file itself was copied.
  void SetProgram(const std::string& path) {
    env_.files().MakeDirectories(ExtractFolder(path));
    env_.files().PutFile(path, "MZ program");
    env_.system().SetExecutablePath(path);
  }
  // Cuts at the last backslash, so "D:\setup.exe" gives "D:".
  static std::string ExtractFolder(const std::string& path) {
    return path.substr(0, path.rfind('\\'));
  }
  std::string SettingsBytes() {
    MemoryStream stream;
    settings_.SaveToStream(stream);
    return Bytes(stream.Bytes());
  }
  // install.dat and game.dat (holding install.dat) in folder.
  void PutDisc(const std::string& folder) {
    env_.files().MakeDirectories(folder);
    env_.files().PutFile(folder + "install.dat", SettingsBytes());
    WriteArchive(env_, folder + "game.dat", {{"install.dat", SettingsBytes()}});
  }
  void SetInstallPath(const std::string& path) {
    env_.registry()
        .OpenKey(platform::RegistryRoot::kCurrentUser, kGameKey, true, true)
        ->WriteString("InstallPath", path);
  }
  std::string RegValue(const std::string& name) {
    auto key =
        env_.registry().OpenKey(platform::RegistryRoot::kCurrentUser, kGameKey, false, false);
    if (!key) return "<no key>";
    auto value = key->ReadValue(name);
    return value ? value->data : "<none>";
  }
  // Builds a new InstallEntry per call. The default command line holds only the program name.
  int Run(std::vector<std::string> arguments = {"setup.exe"}) {
    InstallEntry entry(env_, ui_, windows_);
    return entry.Run(arguments);
  }
  // Shell opens accumulate over every Run in a test, so later runs are checked by index or with
  // back().
  const auto& Opens() { return env_.shell().ShellOpens(); }

  MemoryEnv env_;
  platform::ScriptedUserInterface ui_;
  RecordingWindows windows_;
  TKoruInstallSet settings_;
};

// Refused even though an install path exists: no start menu and no shell open follow the warning.
TEST_F(InstallEntryTest, WithoutAdministratorRightsOnlyTheRefusalIsShown) {
  env_.system().SetUserAdmin(false);
  SetInstallPath("C:\\Game");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ui_.Texts(), std::vector<std::string>({"管理者権限で実行してください"}));
  EXPECT_EQ(ui_.shown()[0].caption, "警告");
  EXPECT_EQ(windows_.start_menus, 0);
  EXPECT_TRUE(Opens().empty());
}

TEST_F(InstallEntryTest, MissingSettingsAreReported) {
  env_.files().RemoveFile("D:\\install.dat");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ui_.Texts(), std::vector<std::string>({"インストール設定ファイルがありません"}));
  // A first argument naming neither a file nor a folder with install.dat: the same.
  ui_ = {};
  EXPECT_EQ(Run({"setup.exe", "E:\\nowhere"}), 0);
  EXPECT_EQ(ui_.Texts(), std::vector<std::string>({"インストール設定ファイルがありません"}));
  EXPECT_EQ(windows_.start_menus + windows_.wizards.size(), 0u);
}

// The game's mutex name comes from the install path: "c:\Game\Title" becomes "C:-GAME-TITLE-",
// upper-cased, with backslashes turned into hyphens and a hyphen added at the end.
TEST_F(InstallEntryTest, RunningGameOrSecondLauncherEndsSilently) {
  SetInstallPath("c:\\Game\\Title");
  env_.system().HoldMutexElsewhere("C:-GAME-TITLE-", true);
  EXPECT_EQ(Run(), 0);
  env_.system().HoldMutexElsewhere("C:-GAME-TITLE-", false);
  // A game running elevated or as another user: the mutex cannot be opened, yet exists.
  env_.system().HoldMutexElsewhere("C:-GAME-TITLE-", true, /*deny_access=*/true);
  EXPECT_EQ(Run(), 0);
  env_.system().HoldMutexElsewhere("C:-GAME-TITLE-", false);
  env_.system().HoldMutexElsewhere(kTitle, true);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(ui_.shown().empty());
  EXPECT_EQ(windows_.start_menus, 0);
  env_.system().HoldMutexElsewhere(kTitle, false);
  // Only with both mutexes released does the start menu open, once.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(windows_.start_menus, 1);
}

// Cancel shows the menu once after reading the archive, and writes CDDrive as the root "D:" of the
// disc holding setup.exe.
TEST_F(InstallEntryTest, StartMenuRoads) {
  // Leave: nothing starts; the drive value names the disc's root.
  windows_.start_menu_answer = {kResultCancel, 0};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(windows_.start_menus, 1);
  EXPECT_GT(windows_.archive_entries, 0);
  EXPECT_EQ(RegValue("CDDrive"), "D:");
  EXPECT_TRUE(Opens().empty());

  // Game: the installed executable starts; missing, the shell's code 2 is shown.
  SetInstallPath("C:\\Game");
  windows_.start_menu_answer = {kResultOk, 0};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(Opens().size(), 1u);
  EXPECT_EQ(Opens()[0].file, "C:\\Game\\game.exe");
  // The game starts with show command 5. Because game.exe does not exist in the memory file
  // system, the shell returns 2 and that code is reported.
  EXPECT_EQ(Opens()[0].show_command, 5);
  EXPECT_EQ(ui_.Texts(),
            std::vector<std::string>({"プログラムを実行できませんでした\r\nエラーコード[2]"}));

  // Install: the temporary copy starts with the quoted disc folder; the copy is not
  // marked for deletion by this process.
  windows_.start_menu_answer = {kResultOk, 1};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(Opens().size(), 2u);
  EXPECT_EQ(Opens()[1].file, "C:\\users\\test\\Temp\\~kinstall.exe");
  EXPECT_EQ(Opens()[1].parameters, "\"D:\\\"");
  EXPECT_EQ(env_.files().FileContents(Opens()[1].file), "MZ program");
  EXPECT_TRUE(env_.system().RestartDeletions().empty());
  EXPECT_TRUE(windows_.wizards.empty());
}

// With the program in a subfolder, CDDrive is still written, but as an empty string.
TEST_F(InstallEntryTest, DriveValueOnlyForAProgramAtADriveRoot) {
  windows_.start_menu_answer = {kResultCancel, 0};
  PutDisc("D:\\setup\\");
  SetProgram("D:\\setup\\setup.exe");
  Run();
  EXPECT_EQ(RegValue("CDDrive"), "");
}

// ExtractFiles keeps the wizard in this process with the archive open, so nothing is copied or
// launched.
TEST_F(InstallEntryTest, ExtractFilesInstallsInPlaceWithoutRestartDeletion) {
  settings_.ExtractFiles = true;
  PutDisc("D:\\");
  windows_.start_menu_answer = {kResultOk, 1};
  Run();
  ASSERT_EQ(windows_.wizards.size(), 1u);
  EXPECT_TRUE(windows_.wizards[0].had_archive);
  EXPECT_TRUE(Opens().empty());
  EXPECT_TRUE(env_.system().RestartDeletions().empty());
}

// Started as the temporary copy, the program runs the wizard with the arguments after the program
// name. It also registers its own file for deletion at restart and skips the menu.
TEST_F(InstallEntryTest, DirectRoadMarksItselfAndRunsTheWizard) {
  // The temporary copy, started with the disc folder.
  SetProgram("C:\\users\\test\\Temp\\~kinstall.exe");
  Run({"~kinstall.exe", "D:\\"});
  ASSERT_EQ(windows_.wizards.size(), 1u);
  EXPECT_TRUE(windows_.wizards[0].had_archive);
  EXPECT_EQ(windows_.wizards[0].arguments, std::vector<std::string>({"D:\\"}));
  EXPECT_EQ(env_.system().RestartDeletions(),
            std::vector<std::string>({"C:\\users\\test\\Temp\\~kinstall.exe"}));
  EXPECT_EQ(windows_.start_menus, 0);
}

// The removal program under C:\Game first hands over to a temporary copy. Then, as that copy, it
// runs the wizard without an archive.
TEST_F(InstallEntryTest, RemovalRoads) {
  settings_.Uninstaller = true;
  PutDisc("C:\\Game\\");
  SetProgram("C:\\Game\\install.exe");
  // First start: hands over to the temporary copy, with the mutex already released.
  class CheckingEnv : public platform::EnvWrapper {
   public:
    using EnvWrapper::EnvWrapper;
    int ShellOpen(const std::string& f, const std::string& p, const std::string& d,
                  int s) override {
      probe = system().ProbeMutex(kTitle);
      return EnvWrapper::ShellOpen(f, p, d, s);
    }
    // Starts at a value other than the expected one, so a probe that never ran fails the check.
    MutexProbe probe = MutexProbe::kOpened;
  } checking(env_);
  InstallEntry entry(checking, ui_, windows_);
  EXPECT_EQ(entry.Run({"install.exe"}), 0);
  EXPECT_EQ(checking.probe, MutexProbe::kAbsent);
  ASSERT_EQ(Opens().size(), 1u);
  EXPECT_EQ(Opens()[0].parameters, "\"C:\\Game\\\"");
  EXPECT_TRUE(windows_.wizards.empty());

  // Second start, as the copy: marks itself, runs the wizard without an archive.
  SetProgram(Opens()[0].file);
  Run({"~kinstall.exe", "C:\\Game\\"});
  ASSERT_EQ(windows_.wizards.size(), 1u);
  EXPECT_FALSE(windows_.wizards[0].had_archive);
  EXPECT_EQ(env_.system().RestartDeletions(), std::vector<std::string>({Opens()[0].file}));
}

// The registry is serialised before the runs so that an unchanged string afterwards proves no
// value was written. Both install roads throw out of Run, the one without arguments and the one
// with a folder.
TEST_F(InstallEntryTest, EmptyTitleRefusesEveryInstallRoadBeforeAnyWriteButNotTheRemoval) {
  settings_.Title = "";
  PutDisc("D:\\");
  const std::string registry = env_.registry().Serialize();
  for (const auto& arguments : {std::vector<std::string>{"setup.exe"}, {"setup.exe", "D:\\"}}) {
    try {
      Run(arguments);
      ADD_FAILURE() << "an install without a title was not refused";
    } catch (const KoruError& error) {
      EXPECT_EQ(error.message(), "インストール設定ファイルにタイトルがありません");
    }
  }
  EXPECT_EQ(env_.registry().Serialize(), registry);
  EXPECT_TRUE(env_.system().RestartDeletions().empty());
  EXPECT_EQ(windows_.start_menus + windows_.wizards.size(), 0u);
  // The removal of an install made by an earlier setup still runs.
  settings_.Uninstaller = true;
  PutDisc("C:\\Game\\");
  SetProgram("C:\\Game\\install.exe");
  Run({"install.exe", "C:\\Game\\"});
  EXPECT_EQ(windows_.wizards.size(), 1u);
}

// An old read-only copy is overwritten with the current program.
TEST_F(InstallEntryTest, SelfCopyClearsReadOnlyCopiesAndSkipsLockedOnes) {
  settings_.Uninstaller = true;
  PutDisc("C:\\Game\\");
  SetProgram("C:\\Game\\install.exe");
  const std::string temp = "C:\\users\\test\\Temp\\";
  env_.files().MakeDirectories(temp);
  env_.files().PutFile(temp + "~kinstall.exe", "old");
  env_.files().SetAttributes(temp + "~kinstall.exe", platform::kAttrReadOnly);
  Run({"install.exe"});
  EXPECT_EQ(env_.files().FileContents(temp + "~kinstall.exe"), "MZ program");

  // A copy still running holds its file: the next name is taken.
  auto locked = env_.files().OpenFile(temp + "~kinstall.exe", {});
  Run({"install.exe"});
  EXPECT_EQ(Opens().back().file, temp + "~kinstall0.exe");

  // Every name taken: the message, and nothing starts.
  std::vector<std::unique_ptr<platform::File>> holders;
  // Names ~kinstall0 to ~kinstall98 are held open too. With the locked base name that leaves no
  // name free, so no copy is started.
  for (int i = 0; i < 99; ++i) {
    const std::string name = temp + "~kinstall" + std::to_string(i) + ".exe";
    env_.files().PutFile(name, "busy");
    holders.push_back(env_.files().OpenFile(name, {}));
  }
  const size_t opens = Opens().size();
  Run({"install.exe"});
  EXPECT_EQ(Opens().size(), opens);
  EXPECT_EQ(ui_.Texts().back(), "ファイルをコピーできません");
}

// The archive can come from three places: a file argument, a trailer appended to the program, or a
// resource.
TEST_F(InstallEntryTest, ArchivesOnTheCommandLineInTheTrailerOrInTheResource) {
  windows_.start_menu_answer = {kResultCancel, 0};
  // A file argument is the archive and holds install.dat: the direct road.
  env_.files().MoveFileTo("D:\\game.dat", "D:\\pack.dat");
  env_.files().RemoveFile("D:\\install.dat");
  Run({"setup.exe", "D:\\pack.dat"});
  ASSERT_EQ(windows_.wizards.size(), 1u);

  // The archive appended to the program: the start menu, whatever the argument-less disc.
  WriteArchive(env_, "D:\\tail.dat", {{"install.dat", SettingsBytes()}});
  // The trailer layout is the program bytes, the archive, the archive's start offset as four
  // little-endian bytes, then "kr". Here the offset is 10, the length of "MZ program", written as
  // 0A 00 00 00.
  std::string program = "MZ program" + *env_.files().FileContents("D:\\tail.dat");
  const uint32_t start = 10;
  for (int i = 0; i < 4; ++i) program += static_cast<char>(start >> (8 * i));
  program += "kr";
  env_.files().PutFile("D:\\setup.exe", program);
  Run();
  EXPECT_EQ(windows_.start_menus, 1);

  // A resource that is no archive is ignored and the trailer still serves; a real one wins.
  env_.system().AddResource("", "DUMMY", "BINTYPE", {'x', 'y'});
  Run();
  EXPECT_EQ(windows_.start_menus, 2);
  settings_.Title = "リソース";
  MemoryStream resource;
  {
    WriteArchive(env_, "D:\\res.dat", {{"install.dat", SettingsBytes()}});
    const std::string bytes = *env_.files().FileContents("D:\\res.dat");
    env_.system().AddResource("", "DUMMY", "BINTYPE",
                              std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // The resource archive carries the title "リソース". That mutex being held stops the run, which
  // shows the resource's settings were used instead of the trailer's.
  env_.system().HoldMutexElsewhere("リソース", true);
  Run();  // the resource's title is taken: ends silently, no menu
  EXPECT_EQ(windows_.start_menus, 2);
}

// Corrupt archive data throws KoruError out of Run instead of being reported as a message.
TEST_F(InstallEntryTest, DamagedArchiveFailsOutOfTheEntry) {
  env_.files().PutFile("D:\\game.dat", "vf damaged");
  EXPECT_THROW(Run(), KoruError);
}

}  // namespace
}  // namespace koru
