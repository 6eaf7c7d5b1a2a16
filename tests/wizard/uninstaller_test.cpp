/*
 * Drives the uninstall wizard end to end on the in-memory environment. A TFormType is opened on
 * the uninst page with the install folder as its one argument, then the 実行 button removes
 * shortcuts, installed files, registry values, uninstall entries and, if asked, save data. Between
 * stages the form pumps the scripted UI, so AbortAtPump can stop it before or after the shortcuts
 * go, and the tests check what remains. LinkedFolders wraps the environment to report chosen
 * folders as junctions, which removal must neither follow nor empty. Standalone tests cover
 * UninstallKeyName and RemovableInstallFolder.
 */
#include "wizard/uninstaller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/env_wrapper.h"
#include "platform/memory/memory_env.h"
#include "platform/memory/recorded_form_view.h"
#include "platform/memory/scripted_ui.h"
#include "settings/paths.h"
#include "wizard/combined_page_actions.h"
#include "wizard/form_type.h"
#include "wizard/link_cases.h"
#include "wizard/shell_link.h"
#include "wizard/uninstall_entry.h"

namespace koru {
namespace {

using platform::kResultAbort;
using platform::kResultNone;
using platform::kResultOk;
using platform::kResultYes;
using platform::RecordedFormView;
using platform::RegistryRoot;

// ソ carries a backslash as its second byte: every path below must keep it whole.
const std::string kTitle = "ソフト";
// kShortcuts is the common programs folder plus the title, where SetUp's two shortcuts go.
// kProfileSave is the profile's save folder for the title.
const std::string kInstall = "C:\\Program Files\\Koru\\ソフト\\";
const std::string kShortcuts = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\ソフト";
const std::string kProfileSave = "C:\\users\\test\\AppData\\Local\\ソフト\\";

// Reports the given folders as junctions; the in-memory volume has none of its own.
class LinkedFolders : public platform::EnvWrapper {
 public:
  // Paths are matched case-insensitively, with or without a trailing backslash.
  LinkedFolders(platform::Env& target, std::vector<std::string> links)
      : EnvWrapper(target), links_(std::move(links)) {}

  // Only a path that exists gets the reparse-point bit; a missing one still returns no attributes.
  std::optional<uint32_t> GetAttributes(const std::string& path) override {
    std::optional<uint32_t> attributes = EnvWrapper::GetAttributes(path);
    if (attributes && IsLink(path)) *attributes |= platform::kAttrReparsePoint;
    return attributes;
  }
  // Lets a link be added after construction, because make_link callbacks create links while the
  // wrapper is already in use.
  void Add(const std::string& link) { links_.push_back(link); }
  // Entries are marked too, so a walk over a folder sees the junction without asking for its
  // attributes.
  std::vector<platform::DirEntry> ListDirectory(const std::string& folder) override {
    std::vector<platform::DirEntry> entries = EnvWrapper::ListDirectory(folder);
    for (platform::DirEntry& entry : entries) {
      if (IsLink(AddBackslash(folder) + entry.name))
        entry.attributes |= platform::kAttrReparsePoint;
    }
    return entries;
  }

 private:
  bool IsLink(const std::string& path) const {
    for (const std::string& link : links_) {
      if (CompareIgnoreCase(ExcludeTrailingBackslash(path), ExcludeTrailingBackslash(link)) == 0) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> links_;
};

class UninstallerTest : public ::testing::Test {
 protected:
  // What the copy engine leaves: files (one read-only) in two levels of sub-folders,
  // game.ini written by the game, the registry value and two shortcuts.
  void SetUp() override {
    settings_.Title = kTitle;
    settings_.RegistryKey = "\\Koru\\ソフト";
    settings_.Uninstaller = true;
    settings_.InstalledFiles = {"game.exe",        "install.exe",      "install.dat",
                                "data\\scene.dat", "data\\bgm\\a.ogg", "readme.txt"};
    // readme.txt is made read-only and later expected gone. game.ini is on disk but not in
    // InstalledFiles.
    for (const std::string& name : settings_.InstalledFiles) Put(kInstall + name);
    env_.files().SetAttributes(kInstall + "readme.txt",
                               platform::kAttrReadOnly | platform::kAttrArchive);
    Put(kInstall + "game.ini");
    settings_.WriteRegValue(env_, kRegInstallPath, kInstall);
    // Both shortcuts go under lnkCommonPrograms with the title as the sub-folder, that is, into
    // kShortcuts.
    for (const std::string& name : {kTitle, kTitle + "のアンインストール"}) {
      ASSERT_TRUE(CreateShortcut(env_, name, kInstall + "game.exe", "", "", kInstall,
                                 lnkCommonPrograms, kTitle, TWindowState::wsNormal, 0, 0));
    }
  }

  void Put(const std::string& path) { ASSERT_TRUE(env_.files().PutFile(path, "x")); }
  bool Exists(const std::string& path) {
    return env_.files().FileExists(path) || env_.files().DirectoryExists(path);
  }
  bool KeyExists(const std::string& path) {
    return env_.registry().OpenKey(RegistryRoot::kCurrentUser, path, false, false) != nullptr;
  }

  // The wizard on "uninst", as the temporary copy starts it.
  void Open(platform::Env& env, const std::string& install_folder = kInstall) {
    // A fresh view and form are made each time, so a test can reopen the wizard after a first
    // removal. A failing ASSERT here leaves only this helper.
    view_ = std::make_unique<RecordedFormView>(TFormType::Layout());
    form_ = std::make_unique<TFormType>(env, ui_, settings_, nullptr,
                                        std::vector<std::string>{install_folder}, pages_);
    form_->FormCreate(*view_);
    ASSERT_EQ(form_->CurrentPage(), kPageUninst);
  }
  void Open() { Open(env_); }
  // "実行".
  void Remove() { form_->OnClick(kIdBtnNext); }

  // The user answers the abort question with Yes during the given pump.
  void AbortAtPump(int pump) {
    // The scripted UI calls this on every pump with its running count. At the chosen pump it
    // queues Yes for the abort question and then presses abort.
    ui_.OnPump([this, pump](int count) {
      if (count != pump) return;
      ui_.Answer(kResultYes);
      form_->OnClick(kIdBtnAbort);
    });
  }

  platform::MemoryEnv env_;
  platform::ScriptedUserInterface ui_;
  TKoruInstallSet settings_;
  NullPageActions copy_;
  Uninstaller uninstaller_;
  // CombinedPageActions joins copy_ and uninstaller_; only the uninstall pages are reached in
  // these tests.
  CombinedPageActions pages_{copy_, uninstaller_};
  std::unique_ptr<RecordedFormView> view_;
  std::unique_ptr<TFormType> form_;
};

TEST_F(UninstallerTest, Removal_TakesEverythingInstalledAndNothingAbove) {
  ASSERT_TRUE(env_.registry().OpenKey(RegistryRoot::kCurrentUser, "Software\\Other", true, true));
  // The install recorded its folder spelt otherwise: both names are looked for.
  ASSERT_TRUE(WriteUninstallEntry(env_, settings_, kInstall));
  ASSERT_TRUE(WriteUninstallEntry(env_, settings_, "C:\\PROGRA~1\\Koru\\Soft\\"));
  settings_.WriteRegValue(env_, kRegInstallPath, "C:\\PROGRA~1\\Koru\\Soft\\");
  Open();
  EXPECT_EQ(view_->caption(), "アンインストール");
  EXPECT_FALSE(view_->Visible(kIdCheckDelSave));
  EXPECT_EQ(view_->Text(kIdBtnNext), "実行");

  Remove();
  // The install folder goes even though it held game.ini and a read-only file.
  EXPECT_FALSE(Exists(kInstall));
  // The folder above, though empty now, was not the game's.
  EXPECT_TRUE(env_.files().DirectoryExists("C:\\Program Files\\Koru"));
  EXPECT_FALSE(Exists(kShortcuts));
  EXPECT_TRUE(env_.files().DirectoryExists(ExtractFilePath(kShortcuts)));
  // Only the game's key goes; a sibling key under Software stays.
  EXPECT_FALSE(KeyExists("Software\\Koru"));
  EXPECT_TRUE(KeyExists("Software\\Other"));
  // Both uninstall entries, under either spelling, are gone, leaving the parent key with no
  // subkeys.
  const auto entries = env_.registry().OpenKey(RegistryRoot::kLocalMachine, kUninstallKeyParent,
                                               /*create=*/false, /*writable=*/false);
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->SubkeyNames().empty());

  // The 3000 ms wait falls between the first and second pump and the 1000 ms wait comes later, as
  // the abort tests bear out. A full run pumps three times.
  EXPECT_EQ(env_.system().Sleeps(), (std::vector<uint32_t>{3000, 1000}));
  EXPECT_EQ(view_->brought_to_front(), 1);
  // The drive and directory controls end on C and C:\windows, away from the removed folder.
  EXPECT_EQ(view_->Text(kIdDrive), "C");
  EXPECT_EQ(view_->Text(kIdDirectory), "C:\\windows");
  EXPECT_EQ(ui_.pumps(), 3);
  EXPECT_EQ(view_->Text(kIdLabelDelTitle), "ソフト を削除しています");
  EXPECT_EQ(view_->Text(kIdLabelDel), "レジストリを削除しています...");
  EXPECT_FALSE(view_->Visible(kIdBtnNext));
  EXPECT_EQ(form_->CurrentPage(), kPageExit);
  EXPECT_EQ(view_->Text(kIdLabelExit), "アンインストールが完了しました");
  EXPECT_EQ(view_->Text(kIdBtnAbort), "閉じる(&C)");
  // Closing from the exit page gives kResultOk, and no message box was shown during the whole run.
  form_->OnClick(kIdBtnAbort);
  EXPECT_EQ(form_->ModalResult(), kResultOk);
  EXPECT_TRUE(ui_.shown().empty());
}

TEST(UninstallEntryTest, KeyName_OneFolderOneNameThatStaysInsideTheUninstallKey) {
  const std::string long_folder = "C:\\" + std::string(300, 'x') + "\\";
  // A double-byte character where the cut falls is left out whole.
  const std::string dbcs_folder = "C:\\" + std::string(242, 'x') + "ソースソース\\";
  // For the long case, 243 characters fit after "C:-", so the cut comes after 246 bytes. In the
  // DBCS case, 242 x's plus ソ would take 3 + 242 + 2 = 247 bytes, one too many, so ソ is dropped
  // whole and "~" follows at once.
  const struct {
    std::string folder;
    std::string name;
  } cases[] = {
      {"C:\\Program Files\\Maker\\Game\\", "C:-PROGRAM FILES-MAKER-GAME-"},
      {"c:\\program files\\maker\\game", "C:-PROGRAM FILES-MAKER-GAME-"},
      {"D:\\ゲーム\\ソース\\", "D:-ゲーム-ソース-"},  // 0x5C second bytes stay
      {"C:\\..\\..\\Run\\", "C:-..-..-RUN-"},
      {long_folder, "C:-" + std::string(243, 'X') + "~"},
      {dbcs_folder, "C:-" + std::string(242, 'X') + "~"},
  };
  // Each name is the folder uppercased, with every backslash turned into '-' and a trailing one
  // added. A name that is too long is cut and marked with '~' and more after it.
  for (const auto& c : cases) {
    const std::string name = UninstallKeyName(c.folder);
    EXPECT_LE(name.size(), kMaxUninstallKeyName) << c.folder;
    // FindFirstChar goes by characters, so ソ's second byte is not taken for a backslash.
    EXPECT_EQ(FindFirstChar(name, '\\'), std::string::npos) << c.folder;
    EXPECT_EQ(name.substr(0, c.name.size()), c.name) << c.folder;
  }
  // Long folders that differ only past the cut keep names of their own.
  EXPECT_NE(UninstallKeyName(long_folder), UninstallKeyName(long_folder + "2"));
  // The cut name fills kMaxUninstallKeyName exactly.
  EXPECT_EQ(UninstallKeyName(long_folder).size(), kMaxUninstallKeyName);
}

TEST_F(UninstallerTest, UserFile_StaysWithItsFoldersWhileAnEmptiedSubFolderGoes) {
  // mine.ogg is not listed, so it and the folders holding it must stay.
  Put(kInstall + "data\\bgm\\mine.ogg");
  Open();
  Remove();
  EXPECT_TRUE(env_.files().FileExists(kInstall + "data\\bgm\\mine.ogg"));
  EXPECT_FALSE(Exists(kInstall + "data\\scene.dat"));
  EXPECT_FALSE(Exists(kInstall + "readme.txt"));
  // game.ini goes even though it was never in InstalledFiles.
  EXPECT_FALSE(Exists(kInstall + "game.ini"));
  std::vector<std::string> left;
  for (const auto& entry : env_.files().ListDirectory(kInstall)) left.push_back(entry.name);
  // Only data remains at the top level.
  EXPECT_EQ(left, (std::vector<std::string>{"data"}));

  // A folder the game had but that removal empties goes, though never listed.
  settings_.InstalledFiles = {"movie\\op.mpg"};
  Put(kInstall + "movie\\op.mpg");
  // The second run applies the new list to the folder the first run left.
  Open();
  Remove();
  EXPECT_FALSE(Exists(kInstall + "movie"));
  EXPECT_TRUE(Exists(kInstall + "data\\bgm\\mine.ogg"));
}

TEST_F(UninstallerTest, SaveDataInAProfileFolder_OfferedAndRemovedWithItsFolder) {
  // Save data in the profile folder alone is enough to show the box, which starts unchecked.
  Put(kProfileSave + kSaveDataName);
  Open();
  EXPECT_TRUE(view_->Visible(kIdCheckDelSave));
  EXPECT_FALSE(view_->Checked(kIdCheckDelSave));
  view_->SetChecked(kIdCheckDelSave, true);
  Remove();
  // With the box checked, the profile's folder goes whole, but the Local folder above it stays.
  EXPECT_FALSE(Exists(kProfileSave));
  EXPECT_TRUE(env_.files().DirectoryExists("C:\\users\\test\\AppData\\Local"));
  EXPECT_FALSE(Exists(kInstall));
}

TEST_F(UninstallerTest, SaveDataInTheInstallFolder_StaysUnlessTheBoxIsChecked) {
  // With save data in both places and the box left unchecked, both copies stay while the installed
  // files go.
  Put(kInstall + kSaveDataName);
  Put(kProfileSave + kSaveDataName);
  Open();
  EXPECT_TRUE(view_->Visible(kIdCheckDelSave));
  Remove();
  EXPECT_TRUE(env_.files().FileExists(kInstall + kSaveDataName));
  EXPECT_TRUE(env_.files().FileExists(kProfileSave + kSaveDataName));
  EXPECT_FALSE(Exists(kInstall + "game.exe"));

  // Checked, with something else in the profile's folder: both save.dat go, that folder stays.
  Put(kProfileSave + "config.txt");
  Open();
  view_->SetChecked(kIdCheckDelSave, true);
  Remove();
  // Now the install folder goes entirely, while the profile folder stays because it still holds
  // config.txt.
  EXPECT_FALSE(Exists(kInstall));
  EXPECT_FALSE(Exists(kProfileSave + kSaveDataName));
  EXPECT_TRUE(Exists(kProfileSave + "config.txt"));
}

TEST_F(UninstallerTest, NoSaveData_BoxStaysHiddenAndSaveDataIsNeverTouched) {
  Open();
  // The box's visibility is settled when the page opens.
  EXPECT_FALSE(view_->Visible(kIdCheckDelSave));
  // Save data that appears after the offer, with the hidden box checked, still stays.
  Put(kInstall + kSaveDataName);
  Put(kProfileSave + kSaveDataName);
  view_->SetChecked(kIdCheckDelSave, true);
  Remove();
  EXPECT_TRUE(env_.files().FileExists(kInstall + kSaveDataName));
  EXPECT_TRUE(env_.files().FileExists(kProfileSave + kSaveDataName));
}

TEST_F(UninstallerTest, EmptyRegistryKey_LeavesTheRegistryUntouched) {
  // With no key, the serialized registry is compared whole, so nothing in it may change.
  settings_.RegistryKey.clear();
  const std::string before = env_.registry().Serialize();
  Open();
  Remove();
  EXPECT_EQ(env_.registry().Serialize(), before);
  EXPECT_FALSE(Exists(kInstall));
  EXPECT_EQ(form_->CurrentPage(), kPageExit);
}

TEST_F(UninstallerTest, CraftedNames_DeleteNothingOutsideTheInstallFolder) {
  const std::vector<std::string> outside = {"C:\\Program Files\\Koru\\keep.txt", "C:\\boot.ini",
                                            "C:\\windows\\system32\\kernel32.dll", "D:\\boot.ini"};
  // Drive D is added so that the drive-relative D:boot.ini has something to reach.
  env_.files().AddDrive('D');
  for (const std::string& path : outside) Put(path);
  // Parent steps with either separator, absolute, drive-relative, rooted and device-path forms and
  // reserved device names are all given. None may delete any file in outside.
  settings_.InstalledFiles = {"..\\keep.txt",
                              "../keep.txt",
                              "data\\..\\..\\keep.txt",
                              "data/../../keep.txt",
                              ". .\\keep.txt",
                              "C:\\boot.ini",
                              "C:..\\..\\..\\boot.ini",
                              "D:boot.ini",
                              "\\boot.ini",
                              "/boot.ini",
                              "\\\\.\\C:\\boot.ini",
                              "..\\..\\..\\windows\\system32\\kernel32.dll",
                              "NUL",
                              "con.txt",
                              "data\\aux",
                              "game.exe"};
  Open();
  Remove();
  for (const std::string& path : outside) EXPECT_TRUE(env_.files().FileExists(path)) << path;
  // A plain name after the crafted ones still goes.
  EXPECT_FALSE(Exists(kInstall + "game.exe"));
}

TEST_F(UninstallerTest, Links_AreNeitherFollowedNorEmptied) {
  // Junctions inside the install folder and as the profile's save folder, each leading to
  // what must survive: a file the install.dat names, an empty folder, save data.
  Put(kInstall + "link\\victim.dll");
  ASSERT_TRUE(env_.files().MakeDirectories(kInstall + "data\\link2\\empty"));
  Put(kProfileSave + kSaveDataName);
  settings_.InstalledFiles.push_back("link\\victim.dll");
  // The wrapper marks three folders as junctions: link and data\link2 inside the install folder,
  // and the profile's save folder.
  LinkedFolders env(env_, {kInstall + "link", kInstall + "data\\link2", kProfileSave});
  Open(env);
  // Save data behind a junction does not count, so the box stays hidden. The test then forces it
  // checked and visible to show that removal still leaves that data.
  EXPECT_FALSE(view_->Visible(kIdCheckDelSave));
  view_->SetChecked(kIdCheckDelSave, true);
  view_->SetVisible(kIdCheckDelSave, true);
  Remove();
  // victim.dll survives even though it is listed, and the empty folder behind link2 is not
  // removed.
  EXPECT_TRUE(env_.files().FileExists(kInstall + "link\\victim.dll"));
  EXPECT_TRUE(env_.files().DirectoryExists(kInstall + "data\\link2\\empty"));
  EXPECT_TRUE(env_.files().FileExists(kProfileSave + kSaveDataName));
  EXPECT_FALSE(Exists(kInstall + "data\\scene.dat"));
}

TEST(LinkCasesTest, NothingBehindALinkIsDeletedOrWritten) {
  platform::MemoryEnv memory;
  LinkedFolders env(memory, {});
  // make_link marks the path as a junction in the wrapper and puts x behind it through the
  // unwrapped memory environment. It returns that file, which must survive.
  ExpectNothingBehindLinksIsTouched(env, [&](const std::string& link) {
    env.Add(link);
    EXPECT_TRUE(memory.files().PutFile(link + "\\x", "x"));
    return link + "\\x";
  });
}

TEST_F(UninstallerTest, InstallFolderThatIsNoPlainFolder_HasNothingDeletedInIt) {
  for (const char* folder : {"", "\\", "Program Files\\Koru", "C:", "C:\\", "C:Game",
                             "C:\\Game\\..\\", "\\\\server\\", "\\\\?\\C:\\Game"}) {
    EXPECT_EQ(RemovableInstallFolder(folder), "") << folder;
  }
  // A plain folder comes back with a trailing backslash. A UNC share path ending in ソ gets its
  // backslash added too.
  EXPECT_EQ(RemovableInstallFolder("C:\\Game"), "C:\\Game\\");
  EXPECT_EQ(RemovableInstallFolder("\\\\server\\share\\ソ"), "\\\\server\\share\\ソ\\");

  // A root given as the install folder: its files and empty folders stay.
  settings_.InstalledFiles = {"boot.ini"};
  Put("C:\\boot.ini");
  ASSERT_TRUE(env_.files().MakeDirectory("C:\\empty"));
  // The root fails that check, so its files and empty folders stay. The shortcuts still go, and
  // the wizard still reaches the exit page.
  Open(env_, "C:\\");
  Remove();
  EXPECT_TRUE(Exists("C:\\boot.ini"));
  EXPECT_TRUE(Exists("C:\\empty"));
  EXPECT_FALSE(Exists(kShortcuts));
  EXPECT_EQ(form_->CurrentPage(), kPageExit);
}

TEST_F(UninstallerTest, AbortBeforeTheShortcuts_RemovesNothing) {
  const std::string registry = env_.registry().Serialize();
  Open();
  // Aborting at the first pump removes nothing and waits for nothing. The form stays on the delete
  // page with kResultAbort.
  AbortAtPump(1);
  Remove();
  EXPECT_EQ(form_->ModalResult(), kResultAbort);
  EXPECT_EQ(form_->CurrentPage(), kPageDelete);
  EXPECT_EQ(ui_.pumps(), 1);
  EXPECT_TRUE(Exists(kShortcuts));
  EXPECT_TRUE(Exists(kInstall + "game.exe"));
  EXPECT_EQ(env_.registry().Serialize(), registry);
  EXPECT_TRUE(env_.system().Sleeps().empty());
}

TEST_F(UninstallerTest, AbortBeforeTheFiles_KeepsFilesAndRegistry) {
  const std::string registry = env_.registry().Serialize();
  Open();
  // Aborting at the second pump comes after the shortcuts have gone, but files and registry are
  // untouched. Only the 3000 ms wait has passed, and the abort question is the only text shown.
  AbortAtPump(2);
  Remove();
  EXPECT_EQ(form_->ModalResult(), kResultAbort);
  EXPECT_EQ(form_->CurrentPage(), kPageDelete);
  EXPECT_EQ(ui_.pumps(), 2);
  EXPECT_FALSE(Exists(kShortcuts));
  for (const std::string& name : settings_.InstalledFiles) EXPECT_TRUE(Exists(kInstall + name));
  EXPECT_TRUE(Exists(kInstall + "game.ini"));
  EXPECT_EQ(env_.registry().Serialize(), registry);
  EXPECT_EQ(env_.system().Sleeps(), (std::vector<uint32_t>{3000}));
  EXPECT_EQ(ui_.Texts(), (std::vector<std::string>{"アンインストールを中断しますか？"}));
}

}  // namespace
}  // namespace koru
