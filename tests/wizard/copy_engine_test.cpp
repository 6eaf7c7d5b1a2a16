// The copy page from the wizard's "Next" to its last page, against the in-memory and the
// host platform. Fault injection runs in memory only, where hundreds of installs are cheap.
#include "wizard/copy_engine.h"

#include <gtest/gtest.h>

#include "storage/entry_names.h"
#include "storage/exe_archive.h"
#include "wizard/copy_test_bed.h"

namespace koru::testing {
namespace {

using platform::kResultAbort;
using platform::kResultNo;
using platform::kResultYes;

// Each typed test runs once per backend in Backends, with a fresh Bed as a member.
template <typename Backend>
class CopyEngineTest : public ::testing::Test {
 protected:
  Bed<Backend> bed_;
};

#if defined(_WIN32)
using Backends = ::testing::Types<MemoryBackend>;
#else
using Backends = ::testing::Types<MemoryBackend, HostBackend>;
#endif
// On Windows only the in-memory backend runs; elsewhere the tests also run against the host file
// system.
TYPED_TEST_SUITE(CopyEngineTest, Backends);

TYPED_TEST(CopyEngineTest, ProgramOnly_CopiesChosenLooseFilesAndRecordsTheInstall) {
  auto& bed = this->bed_;
  // Files left by an earlier install: the archive and volumes 001, 002 and 004, with 003 missing.
  for (const char* old : {"game.dat", "game.ext", "game.001", "game.002", "game.004"}) {
    bed.Put(kTarget + std::string(old), "earlier");
  }
  // PutDisc takes the settings, the disc index, the archive entries and the loose files beside the
  // archive.
  bed.PutDisc(Game(), 0, {{"data\\a.txt", "a"}},
              {{"game.exe", "MZ game"},
               {"install.exe", "MZ setup"},
               {"readme.txt", "read me"},
               {"bgm\\theme.ogg", "sound"},
               {"movie\\op.mpg", "movie"},
               {"ソース\\表示.txt", "dbcs"},
               {"unlisted.txt", "x"}});
  // Only the movie component is chosen, so only the program and movie parts are installed.
  bed.Install({.data = false, .sound = false, .movie = true});

  ASSERT_TRUE(bed.Finished());
  EXPECT_EQ(bed.Get("C:\\Game\\game.exe"), "MZ game");
  EXPECT_EQ(bed.Get("C:\\Game\\ソース\\表示.txt"), "dbcs");
  EXPECT_EQ(bed.Get("C:\\Game\\movie\\op.mpg"), "movie");
  // Loose files are filtered by component too: the chosen movie is copied and the sound is not.
  EXPECT_FALSE(bed.files().FileExists("C:\\Game\\bgm\\theme.ogg"));  // sound not chosen
  EXPECT_FALSE(bed.files().FileExists("C:\\Game\\unlisted.txt"));
  // The earlier archive and its volumes up to the first gap are gone.
  EXPECT_EQ(bed.Names(kTarget),
            (std::vector<std::string>{"game.004", "game.exe", "install.dat", "install.exe", "movie",
                                      "readme.txt", "ソース"}));
  // With data left out, no game.dat is written, yet install.dat is still recorded among the
  // installed files.
  const auto recorded = bed.Recorded();
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->Uninstaller);
  EXPECT_FALSE(recorded->DataInstalled);
  EXPECT_EQ(Sorted(recorded->InstalledFiles),
            Sorted({"game.exe", "install.exe", "readme.txt", "movie\\op.mpg", "ソース\\表示.txt",
                    "install.dat"}));
  EXPECT_EQ(bed.InstallPath(), kTarget);
  const auto entry = bed.UninstallEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->ReadValue("DisplayName")->data, "テストゲーム");
  EXPECT_EQ(entry->ReadValue("UninstallString")->data, "\"C:\\Game\\install.exe\"");
  EXPECT_EQ(entry->ReadValue("DisplayIcon")->data, "C:\\Game\\game.exe");
  EXPECT_EQ(entry->ReadValue("InstallLocation")->data, "C:\\Game");
  // EstimatedSize is a little-endian DWORD of 1, in KiB, for the few bytes copied.
  EXPECT_EQ(entry->ReadValue("EstimatedSize")->data, std::string("\x01\0\0\0", 4));  // KiB
  EXPECT_EQ(entry->ReadValue("NoRepair")->type, platform::RegistryValueType::kDword);

  const std::string links = bed.LinkFolder() + "\\";
  const auto game = bed.env().LoadShellLink(links + "テストゲーム.lnk");
  const auto uninstall = bed.env().LoadShellLink(links + "テストゲームのアンインストール.lnk");
  const auto readme = bed.env().LoadShellLink(links + "お読みください.lnk");
  ASSERT_TRUE(game && uninstall && readme);
  EXPECT_EQ(game->target, "C:\\Game\\game.exe");
  EXPECT_EQ(game->working_folder, kTarget);
  EXPECT_EQ(uninstall->target, "C:\\Game\\install.exe");
  // The uninstall shortcut uses the icon at index 1 of install.exe.
  EXPECT_EQ(uninstall->icon_index, 1);
  EXPECT_EQ(readme->target, "C:\\Game\\readme.txt");
  // The pauses are 2000 ms, then two of 1000 ms, in that order.
  EXPECT_EQ(bed.env().sleeps, (std::vector<uint32_t>{2000, 1000, 1000}));
  EXPECT_EQ(bed.view().Text(kIdLabelCopyCap), kRegistryCaption);
  // The progress bar counts in units of 10 bytes, so a total of 100 + 20 gives a maximum of 12.
  EXPECT_EQ(bed.view().At(kIdProgress).maximum, (100 + 20) / 10);
}

TYPED_TEST(CopyEngineTest, NothingToCopyStillRecordsTheInstallInANewFolder) {
  // A self-contained package: no loose file beside it, the data component left out.
  auto& bed = this->bed_;
  // The archive holds data only, and no loose file stands beside it.
  bed.PutDisc(Game(), 0, {{"data\\a.txt", "a"}}, {});
  bed.Install({.data = false, .sound = false, .movie = false});
  ASSERT_TRUE(bed.Finished());
  ASSERT_TRUE(bed.Recorded());
  EXPECT_TRUE(bed.Recorded()->Uninstaller);
}

TYPED_TEST(CopyEngineTest, TwoDiscs_AsksUntilTheSecondIsInAndKeepsEveryName) {
  auto& bed = this->bed_;
  bed.PutDisc(Game(2), 0, {{"koru.kpb", "project 1"}, {"data\\a.txt", "a"}},
              {{"game.exe", "MZ game"}});
  // The first OK finds disc 1 still there, the second a disc 2 of another game; before
  // the third the player puts in the right one.
  bed.ui().on_disc_prompt = [&bed](int prompt) {
    TKoruInstallSet other = Game(2);
    other.Title = "別のゲーム";
    // At the second prompt, disc 2 of another game appears, and the engine refuses it even though
    // its entry is newer.
    if (prompt == 2) bed.PutDisc(other, 1, {{"data\\b.txt", "other game", kNewer}});
    if (prompt == 3) {
      bed.PutDisc(Game(2), 1, {{"koru.kpb", "project 2", kNew}, {"data\\b.txt", "b"}},
                  {{"movie\\op.mpg", "movie"}});
    }
  };
  bed.Install({.all_discs = true});

  ASSERT_TRUE(bed.Finished());
  EXPECT_EQ(bed.ui().disc_prompts, 3);
  EXPECT_EQ(bed.ui().Texts()[0], "ディスク2を入れてからOKをクリックしてください");
  // Each prompt is followed by a 500 ms pause before the disc is read again.
  EXPECT_EQ(std::count(bed.env().sleeps.begin(), bed.env().sleeps.end(), 500u), 3);
  // Settings reloaded from disc 2 keep the first disc's title.
  EXPECT_EQ(bed.settings().Title, Game().Title);
  const std::string archive = "C:\\Game\\game.dat";
  EXPECT_EQ(bed.Entry(archive, "koru.kpb"), "project 2");
  // When disc 2's project file replaces disc 1's, the first one is kept under
  // "/original_koru.kpb".
  EXPECT_EQ(bed.Entry(archive, "/original_koru.kpb"), "project 1");
  EXPECT_EQ(bed.Entry(archive, "data\\a.txt"), "a");
  EXPECT_EQ(bed.Entry(archive, "data\\b.txt"), "b");
  const auto recorded = bed.Recorded();
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->DataInstalled);
  // game.exe came from disc 1, whose names the reload of disc 2's settings kept.
  EXPECT_EQ(Sorted(recorded->InstalledFiles),
            Sorted({"game.exe", "movie\\op.mpg", "game.ext", "game.dat", "install.dat"}));
}

TYPED_TEST(CopyEngineTest, TwoDiscs_AbortAtThePromptKeepsWhatWasCopied) {
  auto& bed = this->bed_;
  bed.PutDisc(Game(2), 0, {{"data\\a.txt", "a"}}, {{"game.exe", "MZ game"}});
  // Answers are taken in order as the dialogs come. With them the engine shows two disc prompts
  // and ends in abort.
  for (int answer : {kResultAbort, kResultNo, kResultAbort, kResultYes}) bed.ui().Answer(answer);
  bed.Install({.all_discs = true});

  EXPECT_EQ(bed.form().ModalResult(), kResultAbort);
  EXPECT_EQ(bed.form().CurrentPage(), kPageCopy);
  EXPECT_EQ(bed.ui().disc_prompts, 2);
  // What disc 1 gave stays in place, the loose game.exe and the archive holding a.txt, but no
  // install is recorded.
  EXPECT_EQ(bed.Get("C:\\Game\\game.exe"), "MZ game");
  EXPECT_EQ(bed.Entry("C:\\Game\\game.dat", "data\\a.txt"), "a");
  EXPECT_TRUE(bed.NothingRecorded());
}

TYPED_TEST(CopyEngineTest, ExtractFiles_SkipsNewerFilesReplacesOlderOnesAndChecksNothingElse) {
  auto& bed = this->bed_;
  TKoruInstallSet game = Game();
  game.ExtractFiles = true;
  bed.Put("C:\\Game\\kept.dll", "installed later");
  // kept.dll on the target is newer than the disc's copy; old.dll is older and read-only.
  bed.files().SetFileDosTime("C:\\Game\\kept.dll", kNewer);
  bed.Put("C:\\Game\\old.dll", "installed earlier");
  bed.files().SetFileDosTime("C:\\Game\\old.dll", kOld);
  bed.files().SetAttributes("C:\\Game\\old.dll", platform::kAttrReadOnly);
  // Entries whose fourth field is true are separate files, extracted beside the archive.
  // "/superseded.dll" has a reserved name and is never extracted.
  bed.PutDisc(game, 0,
              {{"kept.dll", "from disc", kNew, true},
               {"old.dll", "from disc", kNew, true},
               {"sub\\ソース.txt", "dbcs", kNew, true},
               {"/superseded.dll", "dead", kNew, true},
               {"data\\a.txt", "a"}},
              {{"game.exe", "MZ game"}});
  // Without the data component no archive is written, and none is checked.
  bed.Install({.data = false});

  ASSERT_TRUE(bed.Finished());
  EXPECT_EQ(bed.Get("C:\\Game\\kept.dll"), "installed later");
  // The older read-only file is replaced and takes the entry's time.
  EXPECT_EQ(bed.Get("C:\\Game\\old.dll"), "from disc");
  EXPECT_EQ(bed.files().GetFileDosTime("C:\\Game\\old.dll"), kNew);
  EXPECT_EQ(bed.Get("C:\\Game\\sub\\ソース.txt"), "dbcs");
  EXPECT_FALSE(bed.files().FileExists("C:\\Game\\game.exe"));  // no loose files
  EXPECT_FALSE(bed.files().FileExists("C:\\Game\\game.dat"));
  EXPECT_EQ(Sorted(bed.Recorded()->InstalledFiles),
            Sorted({"kept.dll", "old.dll", "sub\\ソース.txt", "install.dat"}));
  // No work files remain after the install.
  EXPECT_TRUE(bed.NoLeftovers());

  // An update's files never replace the installation's own record.
  game.UpdateMode = true;
  // A separate file named INSTALL.DAT in an update, even a newer one, does not overwrite the
  // recorded install.
  bed.PutDisc(game, 0, {{"INSTALL.DAT", "forged", kNewer, true}});
  bed.Install({.data = false});
  ASSERT_TRUE(bed.Finished());
  EXPECT_TRUE(bed.Recorded()->Uninstaller);
}

TYPED_TEST(CopyEngineTest, InstallType2_OverwritesIntoWindowsAndRecordsNothing) {
  auto& bed = this->bed_;
  TKoruInstallSet game = Game();
  game.ExtractFiles = true;
  game.InstallType = 2;
  game.ReadmeFile.clear();
  const std::string windows = bed.env().WindowsFolder() + "\\";
  // Under InstallType 2, a newer font in the Windows folder is still overwritten.
  bed.Put(windows + "font.ttf", "newer one");
  bed.files().SetFileDosTime(windows + "font.ttf", kNewer);
  bed.PutDisc(game, 0, {{"font.ttf", "from disc", kNew, true}});
  bed.Install();

  ASSERT_TRUE(bed.Finished());
  EXPECT_EQ(bed.Get(windows + "font.ttf"), "from disc");
  // Nothing is recorded, no install path or shortcut folder is made, and no pauses happen.
  EXPECT_FALSE(bed.Recorded(windows));
  EXPECT_EQ(bed.InstallPath(), "");
  EXPECT_FALSE(bed.files().DirectoryExists(bed.LinkFolder()));
  EXPECT_TRUE(bed.env().sleeps.empty());
}

TYPED_TEST(CopyEngineTest, Update_IntoAnInstallMergesInPlaceAndKeepsTheFirstProject) {
  auto& bed = this->bed_;
  bed.PutDisc(Game(), 0, {{"koru.kpb", "project 1"}, {"data\\a.txt", "a1"}},
              {{"game.exe", "MZ game"}});
  bed.Install();
  ASSERT_TRUE(bed.Finished());
  // The first install's shortcuts are removed so the check below can tell whether the update makes
  // any.
  DeleteFolderTree(bed.env(), bed.LinkFolder());

  TKoruInstallSet update = Game();
  update.UpdateMode = true;
  // A differently cased install.dat in ExtraFiles is still not copied over the installed one.
  update.ExtraFiles.push_back("Install.Dat");  // the disc's own: never copied
  bed.PutDisc(update, 0,
              {{"koru.kpb", "project 2", kNew}, {"data\\a.txt", "a2", kNew}, {"data\\c.txt", "c"}},
              {{"patch.txt", "patch"}});
  bed.Install();
  ASSERT_TRUE(bed.Finished());
  const std::string archive = "C:\\Game\\game.dat";
  EXPECT_EQ(bed.Entry(archive, "data\\a.txt"), "a2");
  // The replaced entry stays in the archive under its name with a leading "/".
  EXPECT_EQ(bed.Entry(archive, "/data\\a.txt"), "a1");
  EXPECT_EQ(bed.Entry(archive, "data\\c.txt"), "c");
  EXPECT_EQ(bed.Entry(archive, "/original_koru.kpb"), "project 1");
  EXPECT_EQ(Sorted(bed.Recorded()->InstalledFiles),
            Sorted({"game.exe", "game.ext", "game.dat", "install.dat", "patch.txt"}));
  EXPECT_FALSE(bed.files().DirectoryExists(bed.LinkFolder()));  // an update makes none
  EXPECT_EQ(bed.InstallPath(), kTarget);

  // A third update replaces koru.kpb again, but the saved original stays the first project.
  bed.PutDisc(update, 0, {{"koru.kpb", "project 3", kNewer}});
  bed.Install();
  ASSERT_TRUE(bed.Finished());
  EXPECT_EQ(bed.Entry(archive, "koru.kpb"), "project 3");
  EXPECT_EQ(bed.Entry(archive, "/original_koru.kpb"), "project 1");
}

// An installed game.exe carrying its archive: install.dat, an entry the update replaces,
// one it keeps, and a reserved name that is no path.
template <typename Backend>
void PutExeGame(Bed<Backend>& bed) {
  MemoryStream settings_bytes;
  // The settings of Game() are serialized to become the archive's install.dat.
  Game().SaveToStream(settings_bytes);
  bed.WriteArchive(
      "C:\\pack.tmp",
      {{"install.dat", std::string(settings_bytes.Bytes().begin(), settings_bytes.Bytes().end())},
       {"data\\a.txt", "a1"},
       {"data\\keep.txt", "keep"},
       {"/original_koru.kpb", "first project"}});
  bed.Put("C:\\Game\\game.exe", "MZ installed exe");
  // The archive is joined behind the executable, then its temporary file is removed.
  AppendArchiveToExe(bed.env(), "C:\\Game\\game.exe", "C:\\pack.tmp");
  bed.files().RemoveFile("C:\\pack.tmp");
}

TYPED_TEST(CopyEngineTest, Update_OfAnExecutableRebuildsItAndWritesNoSettings) {
  auto& bed = this->bed_;
  PutExeGame(bed);
  TKoruInstallSet update = Game();
  update.UpdateMode = true;
  bed.PutDisc(update, 0, {{"data\\a.txt", "a2", kNew}, {"data\\new.txt", "new"}});
  bed.Install();

  ASSERT_TRUE(bed.Finished());
  const std::string exe = "C:\\Game\\game.exe";
  // The executable's own bytes still come first, unchanged.
  EXPECT_EQ(bed.Get(exe)->substr(0, 16), "MZ installed exe");
  EXPECT_EQ(bed.Entry(exe, "data\\a.txt"), "a2");
  EXPECT_EQ(bed.Entry(exe, "data\\keep.txt"), "keep");
  EXPECT_EQ(bed.Entry(exe, "data\\new.txt"), "new");
  EXPECT_EQ(bed.Entry(exe, "/original_koru.kpb"), "first project");
  EXPECT_TRUE(bed.Entry(exe, "install.dat"));
  TVrFileCollection rebuilt(bed.env());
  rebuilt.Open(exe);
  // The rebuilt archive inside the executable passes its checksum check.
  EXPECT_TRUE(rebuilt.VerifyChecksums());
  // The rebuild leaves no game.dat, install.dat or loose file beside the executable.
  EXPECT_EQ(bed.Names(kTarget), std::vector<std::string>{"game.exe"});
  EXPECT_TRUE(bed.NothingRecorded());  // and no work folder left
}

TYPED_TEST(CopyEngineTest, FailedCheck_WarnsAndCloses) {
  auto& bed = this->bed_;
  bed.PutDisc(Game(), 0, {{"data\\a.txt", std::string(100, 'a')}});
  {
    TVrFileCollection disc(bed.env());
    disc.Open("D:\\game.dat");
    // Offset of the byte 5 past the start of the first entry in the disc's archive.
    const int64_t at = disc.Entry(0).Offset + 5;
    // Only the offset is carried over. The collection is reopened on an empty path before the file
    // is changed through a handle of its own.
    disc.Open("");
    platform::OpenOptions options;
    options.access = platform::FileAccess::kReadWrite;
    auto file = bed.files().OpenFile("D:\\game.dat", options);
    file->SetPosition(at);
    uint8_t byte = 0;
    file->ReadExact(&byte, 1);
    // Flipping one bit makes the stored bytes fail their checksum.
    byte ^= 0x40;
    file->SetPosition(at);
    file->WriteExact(&byte, 1);
  }
  bed.Install();
  EXPECT_EQ(bed.form().ModalResult(), kResultAbort);
  // The player sees exactly one message, the bad-data one, and the wizard ends in abort.
  EXPECT_EQ(bed.ui().Texts(), std::vector<std::string>{kBadDataMessage});
  EXPECT_TRUE(bed.NothingRecorded());
}

TYPED_TEST(CopyEngineTest, SeparateFiles_DamagedOrEscapingEntriesLeaveEarlierFiles) {
  auto& bed = this->bed_;
  TKoruInstallSet game = Game();
  game.ExtractFiles = true;
  bed.Put("C:\\Game\\new.dll", "earlier");
  bed.files().SetFileDosTime("C:\\Game\\new.dll", kOld);
  bed.PutDisc(game, 0, {{"new.dll", "from disc", kNew, true}});
  // Prepare readies the install without copying. The entry's checksum in the opened archive is
  // then spoiled before Walk copies.
  bed.Prepare();
  bed.archive().Entry(bed.archive().IndexOf("new.dll")).Crc ^= 1;
  try {
    bed.Walk();
    ADD_FAILURE() << "no error";
  } catch (const KoruError& error) {
    EXPECT_EQ(error.message(), kBrokenFileError);
  }
  // The check fails before the older file on disk is replaced.
  EXPECT_EQ(bed.Get("C:\\Game\\new.dll"), "earlier");
  EXPECT_TRUE(bed.NothingRecorded());

  // An entry name that climbs out of the target is refused by name, and nothing lands outside the
  // target.
  bed.PutDisc(game, 0, {{"..\\evil.dll", "x", kNew, true}});
  try {
    bed.Install();
    ADD_FAILURE() << "no error";
  } catch (const KoruError& error) {
    EXPECT_EQ(error.message(), Format(kUnsafeEntryNameError, "..\\evil.dll"));
  }
  EXPECT_FALSE(bed.files().FileExists("C:\\evil.dll"));
}

TYPED_TEST(CopyEngineTest, AbortAtEachPoll_RecordsNothingAndASecondInstallSucceeds) {
  std::vector<Item> entries;
  // Nineteen data entries and two loose files give enough polls to land an abort in each phase.
  for (int i = 0; i < 19; ++i) entries.push_back({Format("data\\%02d.txt", i), "entry"});
  const std::vector<Item> loose = {{"game.exe", "MZ game"}, {"readme.txt", "read me"}};
  int aborted = 0;
  // Each round uses a fresh Bed and aborts at the next poll, until a round finishes without its
  // abort taking effect.
  for (int poll = 1;; ++poll) {
    Bed<TypeParam> bed;
    bed.PutDisc(Game(), 0, entries, loose);
    bed.ui().OnPump([&bed, poll](int pump) {
      if (pump != poll) return;
      // The Yes answers the confirmation that the abort button raises.
      bed.ui().Answer(kResultYes);
      bed.form().btnAbortClick();
    });
    bed.Install();
    if (bed.Finished()) break;  // abort came after the last poll (or never)
    // An abort asked for after the last poll lands on the exit page with the install already
    // recorded.
    if (bed.form().CurrentPage() == kPageExit) {
      // Asked for after the last poll: the install was complete.
      EXPECT_TRUE(bed.Recorded()) << poll;
      continue;
    }
    ++aborted;
    EXPECT_EQ(bed.form().ModalResult(), kResultAbort) << poll;
    EXPECT_TRUE(bed.NothingRecorded()) << poll;
    // Without the abort hook, the same Bed installs again over what the aborted run left.
    bed.ui().OnPump(nullptr);
    bed.Install();
    ASSERT_TRUE(bed.Finished()) << poll;
    EXPECT_EQ(bed.Entry("C:\\Game\\game.dat", "data\\18.txt"), "entry") << poll;
  }
  // Each loose file, every tenth entry of the merge and of the check, after the data step.
  EXPECT_GE(aborted, 2 + 2 + 2 + 1);
}

// --- Faults (in memory) ------------------------------------------------------------

class CopyFaultTest : public ::testing::TestWithParam<bool> {
 protected:
  // A small install: loose files or separate files (the parameter: ExtractFiles), data.
  static void PutSmallDisc(Bed<MemoryBackend>& bed, bool extract) {
    TKoruInstallSet game = Game();
    game.ExtractFiles = extract;
    std::vector<Item> entries = {{"data\\a.txt", std::string(3000, 'a')}, {"data\\b.txt", "b"}};
    // With ExtractFiles, the two loose files are also in the archive as separate files.
    if (extract) {
      entries.push_back({"game.exe", "MZ game", kNew, true});
      entries.push_back({"readme.txt", "read me", kNew, true});
    }
    bed.PutDisc(game, 0, entries, {{"game.exe", "MZ game"}, {"readme.txt", "read me"}});
  }
  // Every file the failed install left is whole; nothing records it; the retry works.
  static void ExpectCleanFailureAndRetry(Bed<MemoryBackend>& bed, int step) {
    // A file the failed run left must match the disc copy byte for byte; a missing one is also
    // accepted.
    for (const char* name : {"game.exe", "readme.txt"}) {
      const auto bytes = bed.Get(kTarget + std::string(name));
      if (bytes) {
        EXPECT_EQ(bytes, bed.Get("D:\\" + std::string(name)).value_or("")) << step;
      }
    }
    EXPECT_TRUE(bed.NothingRecorded()) << step;
    // Both faults are cleared before the retry; a full_from of 0 fails no write.
    bed.env().full_from = 0;
    bed.env().reads_fail = false;
    bed.Install();
    ASSERT_TRUE(bed.Finished()) << step;
    EXPECT_EQ(bed.Get("C:\\Game\\game.exe"), "MZ game") << step;
    EXPECT_EQ(bed.Entry("C:\\Game\\game.dat", "data\\a.txt"), std::string(3000, 'a')) << step;
    EXPECT_TRUE(bed.Recorded()) << step;
  }
};

// A clean install first counts its writes. Then each write in turn is made the first to meet a
// full disc.
TEST_P(CopyFaultTest, DiscFullAtEachWrite_ClearErrorThenTheNextInstallSucceeds) {
  int writes = 0;
  {
    Bed<MemoryBackend> bed;
    PutSmallDisc(bed, GetParam());
    bed.env().writes = 0;
    bed.Install();
    ASSERT_TRUE(bed.Finished());
    writes = bed.env().writes;
  }
  // Checks that the install makes enough writes for the loop to cover several steps.
  ASSERT_GT(writes, 4);
  for (int step = 1; step <= writes; ++step) {
    Bed<MemoryBackend> bed;
    PutSmallDisc(bed, GetParam());
    bed.env().writes = 0;
    // The write counter starts again from 0, so full_from = step makes write number step the first
    // to fail.
    bed.env().full_from = step;
    EXPECT_THROW(bed.Install(), KoruError) << step;
    ExpectCleanFailureAndRetry(bed, step);
  }
}

TEST_P(CopyFaultTest, SourceReadFails_ClearErrorThenTheNextInstallSucceeds) {
  Bed<MemoryBackend> bed;
  PutSmallDisc(bed, GetParam());
  bed.Prepare();
  // Reads fail only after Prepare, so the failure hits the copy phase.
  bed.env().reads_fail = true;
  try {
    bed.Walk();
    ADD_FAILURE() << "no error";
  } catch (const KoruError& error) {
    // Only the loose-file road checks the message; with ExtractFiles any KoruError will do.
    if (!GetParam()) {
      // The first loose file cannot be copied: named (the system's reason may follow on a
      // line of its own), and not recorded as installed.
      EXPECT_EQ(error.message().rfind("D:\\game.exe --> C:\\Game\\game.exeコピーできません", 0),
                0u);
      // The file that failed to copy is not listed as installed.
      EXPECT_EQ(bed.settings().IndexOfInstalledFile("game.exe"), -1);
    }
  }
  ExpectCleanFailureAndRetry(bed, 0);
}

INSTANTIATE_TEST_SUITE_P(LooseAndSeparate, CopyFaultTest, ::testing::Bool());

// An installed game (game.dat in place, or an executable carrying its archive: the
// parameter) takes an update that fails at a write, or carries a damaged entry. The game
// stays whole and a retry with a good update succeeds.
class UpdateFaultTest : public ::testing::TestWithParam<bool> {
 protected:
  const std::string updated_ = std::string(3000, '2');

  bool ExeRoad() const { return GetParam(); }
  // On the executable road the archive to check is game.exe itself; otherwise it is game.dat.
  std::string GamePath() const { return ExeRoad() ? "C:\\Game\\game.exe" : "C:\\Game\\game.dat"; }
  void InstallGame(Bed<MemoryBackend>& bed) {
    // The executable road starts from an already built game.exe, so no install runs first.
    if (ExeRoad()) return PutExeGame(bed);
    bed.PutDisc(Game(), 0, {{"data\\a.txt", "a1"}, {"data\\keep.txt", "keep"}},
                {{"game.exe", "MZ game"}});
    bed.Install();
    ASSERT_TRUE(bed.Finished());
  }
  void PutUpdate(Bed<MemoryBackend>& bed) {
    TKoruInstallSet update = Game();
    update.UpdateMode = true;
    bed.PutDisc(update, 0, {{"data\\a.txt", updated_, kNew}, {"data\\new.txt", "new"}},
                {{"patch.txt", "patch"}});
  }
  // Every entry reads with its old content or its new one, and the archive verifies.
  void ExpectWholeGame(Bed<MemoryBackend>& bed, int step, bool old_only) {
    TVrFileCollection archive(bed.env());
    archive.Open(GamePath());
    EXPECT_TRUE(archive.VerifyChecksums()) << step;
    EXPECT_EQ(bed.Entry(GamePath(), "data\\keep.txt"), "keep") << step;
    const std::optional<std::string> a = bed.Entry(GamePath(), "data\\a.txt");
    // After a damaged update only the old content is allowed; after a failed write either content
    // is.
    EXPECT_TRUE(a == "a1" || (!old_only && a == updated_)) << step;
    // Loose files come before the data; on the executable road they wait for the rebuild.
    if (old_only && ExeRoad()) {
      EXPECT_FALSE(bed.files().FileExists("C:\\Game\\patch.txt"));
    }
    EXPECT_TRUE(bed.NoLeftovers()) << step;
  }
  void ExpectRetrySucceeds(Bed<MemoryBackend>& bed, int step) {
    bed.env().full_from = 0;
    PutUpdate(bed);
    bed.Install();
    ASSERT_TRUE(bed.Finished()) << step;
    EXPECT_EQ(bed.Entry(GamePath(), "data\\a.txt"), updated_) << step;
    EXPECT_EQ(bed.Entry(GamePath(), "data\\new.txt"), "new") << step;
    EXPECT_EQ(bed.Get("C:\\Game\\patch.txt"), "patch") << step;
  }
};

TEST_P(UpdateFaultTest, DiscFullAtEachWriteOrADamagedEntry_GameStaysWholeAndARetryWorks) {
  int writes = 0;
  {
    Bed<MemoryBackend> bed;
    InstallGame(bed);
    PutUpdate(bed);
    bed.env().writes = 0;
    bed.Install();
    ASSERT_TRUE(bed.Finished());
    writes = bed.env().writes;
  }
  // Checks that the update makes enough writes for the loop to cover several steps.
  ASSERT_GT(writes, 3);
  // Step 0: the update carries an entry whose stored bytes fail their checksum.
  for (int step = 0; step <= writes; ++step) {
    Bed<MemoryBackend> bed;
    InstallGame(bed);
    PutUpdate(bed);
    if (step == 0) {
      TVrFileCollection disc(bed.env());
      disc.Open("D:\\game.dat");
      const TVrFile& entry = disc.Entry(disc.IndexOf("data\\a.txt"));
      std::string bytes = *bed.Get("D:\\game.dat");
      // One bit in the middle of the update's stored a.txt is flipped.
      bytes[static_cast<size_t>(entry.Offset + entry.Size / 2)] ^= 0x20;
      // The collection is reopened on an empty path before the disc file is rewritten.
      disc.Open("");
      bed.Put("D:\\game.dat", bytes);
      bed.Install();
      EXPECT_EQ(bed.form().ModalResult(), kResultAbort);
      EXPECT_EQ(bed.ui().Texts(), std::vector<std::string>{kBadDataMessage});
    } else {
      bed.env().writes = 0;
      bed.env().full_from = step;
      EXPECT_THROW(bed.Install(), KoruError) << step;
    }
    // Only step 0, the damaged entry, must leave the old content alone.
    ExpectWholeGame(bed, step, step == 0);
    ExpectRetrySucceeds(bed, step);
  }
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndExecutable, UpdateFaultTest, ::testing::Bool());

TEST(CopyEngineFaults, InstalledEntryWithBadBytes_AnUpdateOfTheSameTimeRepairsIt) {
  Bed<MemoryBackend> bed;
  // A first install of a 500-byte entry, whose stored bytes are spoiled below.
  bed.PutDisc(Game(), 0, {{"data\\a.txt", std::string(500, 'a')}});
  bed.Install();
  ASSERT_TRUE(bed.Finished());
  {
    TVrFileCollection installed(bed.env());
    installed.Open("C:\\Game\\game.dat");
    const int64_t at = installed.Entry(0).Offset + 3;
    installed.Open("");
    std::string bytes = *bed.Get("C:\\Game\\game.dat");
    // One bit of the installed entry's stored bytes is flipped.
    bytes[static_cast<size_t>(at)] ^= 0x01;
    bed.Put("C:\\Game\\game.dat", bytes);
  }
  TKoruInstallSet update = Game();
  update.UpdateMode = true;
  // The update carries the same entry with no newer time.
  bed.PutDisc(update, 0, {{"data\\a.txt", std::string(500, 'a')}});
  bed.Install();
  ASSERT_TRUE(bed.Finished());
  TVrFileCollection repaired(bed.env());
  repaired.Open("C:\\Game\\game.dat");
  EXPECT_TRUE(repaired.VerifyChecksums());
  // The archive verifies, and an entry named "/data\\a.txt" stands beside the new one.
  EXPECT_GE(repaired.IndexOf("/data\\a.txt"), 0);
}

TEST(CopyEngineFaults, ExecutableInUse_OldOneStaysWhole) {
  Bed<MemoryBackend> bed;
  PutExeGame(bed);
  const std::string before = *bed.Get("C:\\Game\\game.exe");
  TKoruInstallSet update = Game();
  update.UpdateMode = true;
  bed.PutDisc(update, 0, {{"data\\a.txt", "a2", kNew}});
  bed.Prepare();
  // An open handle on game.exe stands in for the running game, so the rebuild cannot replace the
  // file.
  auto running = bed.files().OpenFile("C:\\Game\\game.exe", platform::OpenOptions());
  try {
    bed.Walk();
    ADD_FAILURE() << "no error";
  } catch (const KoruError& error) {
    // The error names the target executable.
    EXPECT_NE(error.message().find(" --> C:\\Game\\game.exeコピーできません"), std::string::npos);
  }
  running.reset();
  // With the handle gone, the executable still holds its old bytes.
  EXPECT_EQ(bed.Get("C:\\Game\\game.exe"), before);
  EXPECT_TRUE(bed.NothingRecorded());
}

// --- The parts on their own ---------------------------------------------------------

TEST(CopyEngineParts, ClassifyMediaFile_IsASubstringTest) {
  // The same classifier as above, checked against its named results.
  EXPECT_EQ(ClassifyMediaFile(".OGG"), mkSound);
  EXPECT_EQ(ClassifyMediaFile(".mp"), mkSound);
  EXPECT_EQ(ClassifyMediaFile(".mpe"), mkMovie);
  EXPECT_EQ(ClassifyMediaFile(".wmv"), mkMovie);
  EXPECT_EQ(ClassifyMediaFile(".txt"), mkOther);
  EXPECT_EQ(ClassifyMediaFile(""), mkOther);
}

TEST(CopyEngineParts, BuildProgress_RefreshesEveryTenthAndLargeEntries) {
  Bed<MemoryBackend> bed;
  bed.PutDisc(Game(), 0, {});
  bed.Prepare();
  bool abort = false;
  // Twenty entries of 100 bytes pump the message loop twice, once at every tenth entry. The label
  // shows the index plus 1 over the total.
  for (int index = 0; index < 20; ++index) OnBuildProgress(bed.form(), 100, index, 20, abort);
  EXPECT_EQ(bed.ui().pumps(), 2);
  EXPECT_EQ(bed.view().Text(kIdLabelCopy), "データファイルを構築中(20/20)...");
  // An entry larger than kLargeEntrySize pumps at once whatever its index, and its size adds to
  // the copied total.
  OnBuildProgress(bed.form(), kLargeEntrySize + 1, 3, 20, abort);
  EXPECT_EQ(bed.ui().pumps(), 3);
  EXPECT_EQ(bed.form().CopiedSize(), 2000 + kLargeEntrySize + 1);
  // The bar's position is the copied byte count divided by 10.
  EXPECT_EQ(bed.view().At(kIdProgress).position, (2000 + kLargeEntrySize + 1) / 10);
  EXPECT_FALSE(abort);
  // Once the form holds the abort result, the next progress call sets abort.
  bed.form().SetModalResult(kResultAbort);
  OnCheckProgress(bed.form(), 9, 30, abort);
  EXPECT_TRUE(abort);
  // After index 9 of 30, the bar's maximum is 29.
  EXPECT_EQ(bed.view().At(kIdProgress).maximum, 29);
}

TEST(CopyEngineParts, WorkFolder_NextFreeNameUpToTheBound) {
  platform::MemoryEnv env;
  const std::string temp = env.system().TempFolder();
  // Work folders are made in the temp folder: the first is ~kbupdate, and later ones carry numbers
  // from 2 upward.
  EXPECT_EQ(CreateWorkFolder(env), temp + "~kbupdate\\");
  EXPECT_EQ(CreateWorkFolder(env), temp + "~kbupdate2\\");
  for (int n = 3; n <= kMaxWorkFolderNumber; ++n) {
    env.files().MakeDirectory(temp + Format("~kbupdate%d", n));
  }
  // Once every number up to kMaxWorkFolderNumber is taken, creation throws.
  EXPECT_THROW(CreateWorkFolder(env), KoruError);

  // Deleting a tree leaves only what cannot go: a read-only file and its folders.
  env.files().PutFile(temp + "~kbupdate\\a\\b\\x.txt", "x");
  env.files().PutFile(temp + "~kbupdate\\a\\locked.txt", "x");
  env.files().PutFile(temp + "~kbupdate2\\c\\y.txt", "y");
  env.files().SetAttributes(temp + "~kbupdate\\a\\locked.txt", platform::kAttrReadOnly);
  // DeleteFolderTree accepts the folder with or without a trailing backslash.
  DeleteFolderTree(env, temp + "~kbupdate\\");
  DeleteFolderTree(env, temp + "~kbupdate2");
  // The read-only file is left, and with it the folders holding it, while the sibling folder b is
  // removed.
  EXPECT_TRUE(env.files().FileExists(temp + "~kbupdate\\a\\locked.txt"));
  EXPECT_FALSE(env.files().DirectoryExists(temp + "~kbupdate\\a\\b"));
  EXPECT_FALSE(env.files().DirectoryExists(temp + "~kbupdate2"));
}

#if !defined(_WIN32)
// A real link on the host (the in-memory volume has none), leading to a folder beside.
TEST(CopyEngineHostLinks, LooseFileThroughALink_IsRefusedAndNothingLandsBehindIt) {
  Bed<HostBackend> bed;
  const std::string root = bed.backend().root();
  ASSERT_TRUE(bed.files().MakeDirectories("C:\\Game\\elsewhere"));
  // bgm inside the target is a symbolic link to elsewhere, a folder beside it in the target.
  ASSERT_EQ(::symlink("elsewhere", (root + "/drive_c/Game/bgm").c_str()), 0);
  bed.PutDisc(Game(), 0, {}, {{"bgm\\theme.ogg", "sound"}});
  // Writing the loose bgm\\theme.ogg through the link is refused.
  EXPECT_THROW(bed.Install(), KoruError);
  EXPECT_FALSE(bed.files().FileExists("C:\\Game\\elsewhere\\theme.ogg"));
}
#endif

}  // namespace
}  // namespace koru::testing
