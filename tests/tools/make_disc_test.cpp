// vfkit make-disc against the in-memory Env: one disc, several discs, the sizes it fills
// in and the layouts it refuses.
#include "tools/make_disc.h"

#include <gtest/gtest.h>

#include "settings/install_set.h"
#include "storage/vrfiles.h"
#include "tools/archive_test_support.h"
#include "tools/disc_image.h"

namespace koru::tools {
namespace {

using testing::ArchiveCommandTest;
using testing::U8;

class MakeDiscTest : public ArchiveCommandTest {
 protected:
  void PutSettings(const nlohmann::json& json) { Put("C:\\settings.json", json.dump()); }
  TKoruInstallSet LoadSettings(const std::string& path) {
    TKoruInstallSet settings;
    // Loads through the same settings class the installer uses, so the checks see what a setup
    // program would read.
    settings.LoadFromFile(env_, path);
    return settings;
  }
  // Stored size of each entry of an archive, by name.
  std::map<std::string, int64_t> StoredSizes(const std::string& archive_path) {
    TVrFileCollection archive(env_);
    archive.Open(archive_path);
    std::map<std::string, int64_t> sizes;
    // The loop stops one short of Count(), so the collection's last entry is never put in the map.
    for (int i = 0; i + 1 < archive.Count(); ++i) {
      sizes[archive.Entry(i).Name()] = archive.Entry(i).Size;
    }
    return sizes;
  }
};

// One game folder and no DiscCount. The output gets install.dat, game.dat and the loose files
// named by ExtraFiles, and install.dat carries the measured component sizes.
TEST_F(MakeDiscTest, OneDisc_LaysOutSettingsArchiveAndLooseFilesAndMeasuresComponents) {
  Put("C:\\game\\Game.exe", "MZ fake program");
  Put("C:\\game\\readme.txt", "read me");
  Put("C:\\game\\シナリオ\\第一章.txt", std::string(3000, 'a'));
  Put("C:\\game\\graphics\\back.mur", "not really a picture");
  Put("C:\\game\\sound\\bgm.ogg", std::string(500, 's'));
  Put("C:\\game\\movie\\op.mpg", std::string(700, 'm'));
  Put("C:\\game\\tools\\helper.dll", std::string(400, 'd'));
  // A stale install.dat in the game folder is replaced by one built from the JSON, with a warning
  // on stderr.
  Put("C:\\game\\install.dat", "stale settings");
  // ExeFile and ExtraFiles differ in case from Game.exe on disk. The loose copy keeps the folder's
  // spelling while the settings are stored in lower case.
  PutSettings({{"Title", U8(u8"サンプルゲーム")},
               {"ExeFile", "game.exe"},
               {"ReadmeFile", "readme.txt"},
               {"BackImage", "graphics\\back.mur"},
               {"ExtraFiles", {"GAME.EXE", "readme.txt"}}});

  ASSERT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/disc"}), kExitOk)
      << err_.str();
  EXPECT_NE(err_.str().find("install.dat is built from the settings"), std::string::npos);

  const TKoruInstallSet settings = LoadSettings("C:\\disc\\install.dat");
  EXPECT_EQ(settings.Title, "サンプルゲーム");
  EXPECT_EQ(settings.DiscCount, 1);
  EXPECT_EQ(settings.DiscIndex, 0);
  EXPECT_EQ(settings.ExtraFiles, (std::vector<std::string>{"game.exe", "readme.txt"}));
  EXPECT_EQ(Contents("C:\\disc\\Game.exe"), "MZ fake program");
  EXPECT_EQ(Contents("C:\\disc\\readme.txt"), "read me");
  // back.mur is the background image but not a loose file, so it lives only inside the archive.
  EXPECT_FALSE(Exists("C:\\disc\\back.mur"));

  const std::map<std::string, int64_t> stored = StoredSizes("C:\\disc\\game.dat");
  EXPECT_EQ(stored.count("Game.exe"), 0u);  // loose files stay out of the archive
  EXPECT_EQ(stored.count("readme.txt"), 0u);
  // Six entries: the generated install.dat plus the five game files not named as loose.
  ASSERT_EQ(stored.size(), 6u);                 // install.dat and the five game files
  EXPECT_EQ(stored.at("sound\\bgm.ogg"), 500);  // media are stored as they are
  // The program size adds the loose files at their own lengths to the stored size of the DLL: 15
  // bytes for "MZ fake program" and 7 for "read me".
  EXPECT_EQ(settings.DiscProgSizes,
            (std::vector<int64_t>{15 + 7 + stored.at("tools\\helper.dll")}));
  EXPECT_EQ(settings.DiscSoundSizes, (std::vector<int64_t>{500}));
  EXPECT_EQ(settings.DiscMovieSizes, (std::vector<int64_t>{700}));
  // Data sizes are stored sizes, so they follow whatever the archive keeps for the text and the
  // picture.
  EXPECT_EQ(settings.DiscDataSizes, (std::vector<int64_t>{stored.at("シナリオ\\第一章.txt") +
                                                          stored.at("graphics\\back.mur")}));
  EXPECT_EQ(settings.ProgSize, settings.DiscProgSizes[0]);
  EXPECT_EQ(settings.DataSize, settings.DiscDataSizes[0]);

  // The launcher reads the same settings from the archive.
  TVrFileCollection archive(env_);
  archive.Open("C:\\disc\\game.dat");
  MemoryStream entry;
  // The lookup in upper case still finds install.dat.
  LoadEntry(archive, entry, "INSTALL.DAT");
  EXPECT_EQ(std::string(entry.Bytes().begin(), entry.Bytes().end()),
            Contents("C:\\disc\\install.dat"));
  // The archive built by make-disc passes verify.
  EXPECT_EQ(Run("verify", {"C:/disc/game.dat"}), kExitOk);
}

// Two discs: the game folder holds disc1 and disc2 subfolders, and each is built into its own
// output folder.
TEST_F(MakeDiscTest, TwoDiscs_EachFolderGetsItsOwnIndexArchiveAndLooseFiles) {
  Put("C:\\game\\disc1\\game.exe", "program");
  Put("C:\\game\\disc1\\data\\a.txt", std::string(100, 'a'));
  Put("C:\\game\\disc2\\data\\b.txt", std::string(200, 'b'));
  Put("C:\\game\\disc2\\sound\\c.wav", std::string(300, 'c'));
  // DiscDataSizes gives 0 for disc 1 and 777 for disc 2; only the zero is replaced by the measured
  // size.
  PutSettings({{"Title", "Two"},
               {"DiscCount", 2},
               {"DiscDataSizes", {0, 777}},
               {"ExtraFiles", {"game.exe"}}});

  ASSERT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/out"}), kExitOk)
      << err_.str();
  const TKoruInstallSet first = LoadSettings("C:\\out\\disc1\\install.dat");
  const TKoruInstallSet second = LoadSettings("C:\\out\\disc2\\install.dat");
  EXPECT_EQ(first.DiscIndex, 0);
  EXPECT_EQ(second.DiscIndex, 1);
  EXPECT_EQ(Contents("C:\\out\\disc1\\game.exe"), "program");
  // Loose files come from the disc folder that holds them, so disc2 gets no game.exe.
  EXPECT_FALSE(Exists("C:\\out\\disc2\\game.exe"));

  const auto disc1 = StoredSizes("C:\\out\\disc1\\game.dat");
  const auto disc2 = StoredSizes("C:\\out\\disc2\\game.dat");
  EXPECT_EQ(disc1.count("data\\a.txt"), 1u);
  EXPECT_EQ(disc1.count("data\\b.txt"), 0u);
  EXPECT_EQ(disc2.count("data\\b.txt"), 1u);
  EXPECT_EQ(disc2.count("sound\\c.wav"), 1u);

  // Every disc carries the sizes of all discs; a size given in the JSON is kept.
  for (const TKoruInstallSet* settings : {&first, &second}) {
    EXPECT_EQ(settings->DiscCount, 2);
    // Disc 1's program size is the 7 bytes of "program"; disc 2 has no loose file.
    EXPECT_EQ(settings->DiscProgSizes, (std::vector<int64_t>{7, 0}));
    EXPECT_EQ(settings->DiscDataSizes, (std::vector<int64_t>{disc1.at("data\\a.txt"), 777}));
    EXPECT_EQ(settings->DiscSoundSizes, (std::vector<int64_t>{0, 300}));
    // Totals are sums over the discs: disc 1's stored a.txt plus the 777 from the JSON.
    EXPECT_EQ(settings->DataSize, disc1.at("data\\a.txt") + 777);
    EXPECT_EQ(settings->SoundSize, 300);
  }
  EXPECT_EQ(Run("verify", {"C:/out/disc2/game.dat"}), kExitOk);
}

// With DiscCount 2, every file must sit under disc1 or disc2, and every disc folder must exist.
TEST_F(MakeDiscTest, SeveralDiscs_FilesOutsideTheDiscFoldersOrAMissingDiscAreRefused) {
  PutSettings({{"DiscCount", 2}});
  Put("C:\\game\\disc1\\a.txt", "a");
  Put("C:\\game\\stray.txt", "?");
  EXPECT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/out"}), kExitError);
  EXPECT_NE(err_.str().find("stray.txt"), std::string::npos) << err_.str();
  ASSERT_TRUE(env_.files().RemoveFile("C:\\game\\stray.txt"));
  EXPECT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/out"}), kExitError);
  // Once the stray file is gone, the missing disc2 folder is named instead.
  EXPECT_NE(err_.str().find("disc2"), std::string::npos) << err_.str();
  // Both refusals come before disc 1's output is written.
  EXPECT_FALSE(Exists("C:\\out\\disc1\\install.dat"));
}

// The first run fails on the existing old.txt and points at --force. The forced run gets past that
// and fails on a loose file named game.dat, a name the disc writes itself.
TEST_F(MakeDiscTest, RefusesANonEmptyOutputFolderUnlessForcedAndLooseFilesNamedLikeTheDisc) {
  PutSettings({{"Title", "t"}, {"ExtraFiles", {"game.dat"}}});
  Put("C:\\game\\game.dat", "a file named like the archive");
  Put("C:\\out\\old.txt", "old");
  EXPECT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/out"}), kExitError);
  EXPECT_NE(err_.str().find("--force"), std::string::npos);
  EXPECT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/out", "--force"}),
            kExitError);
  EXPECT_NE(err_.str().find("disc's own files"), std::string::npos) << err_.str();
  // The refusal leaves the game folder untouched.
  EXPECT_EQ(Contents("C:\\game\\game.dat"), "a file named like the archive");
}

// With ExtractFiles, loose files are also stored in the archive and flagged separate_file, while
// still being copied beside it.
TEST_F(MakeDiscTest, ExtractFiles_LooseFilesAlsoTravelAsSeparateEntries) {
  Put("C:\\game\\game.exe", "program");
  Put("C:\\game\\data.txt", "data");
  PutSettings({{"ExtractFiles", true}, {"ExtraFiles", {"game.exe"}}, {"ExeFile", "game.exe"}});
  ASSERT_EQ(Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/out"}), kExitOk)
      << err_.str();
  const nlohmann::json entries = ListJson("C:/out/game.dat");
  // The three entries are install.dat, data.txt and game.exe.
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry["separate_file"], entry["name"] == "game.exe") << entry["name"];
  }
  EXPECT_EQ(Contents("C:\\out\\game.exe"), "program");
}

TEST(ComponentTest, MediaByExtensionSubstringAndProgramForLooseFilesAndLibraries) {
  // ClassifyMediaFile returns 1 for sound, 2 for movie and 0 for anything else, and ignores case.
  EXPECT_EQ(ClassifyMediaFile(".OGG"), 1);
  // The match is a substring search, so a prefix of a listed extension still counts.
  EXPECT_EQ(ClassifyMediaFile(".mp"), 1);  // a substring of ".mp2"
  EXPECT_EQ(ClassifyMediaFile(".mpe"), 2);
  EXPECT_EQ(ClassifyMediaFile(".txt"), 0);
  EXPECT_EQ(ClassifyMediaFile(""), 0);
  // The second argument marks a loose file. Media still go by extension, other loose files and any
  // DLL count as program, and the rest is data.
  EXPECT_EQ(ComponentOf("bgm\\a.mid", true), Component::kSound);
  EXPECT_EQ(ComponentOf("op.wmv", false), Component::kMovie);
  EXPECT_EQ(ComponentOf("readme.txt", true), Component::kProgram);
  EXPECT_EQ(ComponentOf("plugin\\x.DLL", false), Component::kProgram);
  EXPECT_EQ(ComponentOf("scenario\\a.txt", false), Component::kData);
  // A name with no extension falls through to data.
  EXPECT_EQ(ComponentOf("noext", false), Component::kData);
}

// --setup puts the given program on the disc under its own name and again as install.exe, a loose
// file appended to ExtraFiles.
TEST_F(MakeDiscTest, SetupProgramGoesOnTheDiscAndAmongTheLooseFiles) {
  Put("C:\\setup.exe", "MZ setup");
  Put("C:\\game\\game.exe", "MZ game");
  PutSettings({{"Title", "t"}, {"ExtraFiles", {"game.exe"}}});
  ASSERT_EQ(
      Run("make-disc", {"C:/game", "C:/settings.json", "-o", "C:/disc", "--setup", "C:/setup.exe"}),
      kExitOk)
      << err_.str();
  EXPECT_EQ(Contents("C:\\disc\\setup.exe"), "MZ setup");
  EXPECT_EQ(Contents("C:\\disc\\install.exe"), "MZ setup");
  EXPECT_EQ(LoadSettings("C:\\disc\\install.dat").ExtraFiles,
            (std::vector<std::string>{"game.exe", "install.exe"}));
  // install.exe stays out of the archive when files are not extracted.
  EXPECT_EQ(StoredSizes("C:\\disc\\game.dat").count("install.exe"), 0u);

  // Unpacked in place: the uninstaller travels in the archive as a separate file.
  PutSettings({{"Title", "t"}, {"ExtraFiles", {"game.exe"}}, {"ExtractFiles", true}});
  ASSERT_EQ(Run("make-disc",
                {"C:/game", "C:/settings.json", "-o", "C:/disc2", "--setup", "C:/setup.exe"}),
            kExitOk)
      << err_.str();
  TVrFileCollection archive(env_);
  archive.Open("C:\\disc2\\game.dat");
  // With ExtractFiles, install.exe is in the archive too, flagged as a separate file.
  const int index = archive.IndexOf("install.exe");
  ASSERT_GE(index, 0);
  EXPECT_TRUE(archive.Entry(index).SeparateFile);
  EXPECT_EQ(Contents("C:\\disc2\\setup.exe"), "MZ setup");

  // The game folder may not bring its own.
  Put("C:\\game\\install.exe", "MZ other");
  EXPECT_NE(Run("make-disc",
                {"C:/game", "C:/settings.json", "-o", "C:/disc3", "--setup", "C:/setup.exe"}),
            kExitOk);
}

// Each refusal of a split or an image comes before anything is written and names the cause.
TEST_F(MakeDiscTest, SplitAndImageRefusals_ComeBeforeAnythingIsWritten) {
  // Builds 300000 pseudo-random bytes from a linear congruential generator, so compression cannot
  // make them small.
  const std::string noise = [] {
    std::string bytes;
    for (uint32_t x = 1; bytes.size() < 300000; x = x * 1103515245 + 12345) bytes += char(x >> 23);
    return bytes;
  }();
  // Each case names a file put in the game folder, its bytes, the settings, extra options and a
  // piece of the expected message. The cases are a 300000-byte data file and the same as a loose
  // file against a 500K disc, the fixed "cd" size with DiscCount 2, a size of 7T, and under --iso
  // a loose name of 69 characters.
  struct Case {
    const char* file;
    std::string content;
    nlohmann::json settings;
    std::vector<std::string> options;
    const char* error;
  } cases[] = {
      {"big.bin", noise, nlohmann::json::object(), {"--disc-size", "500K"}, "big.bin: 300"},
      {"loose.bin", noise, {{"ExtraFiles", {"loose.bin"}}}, {"--disc-size", "500K"}, "disc 1"},
      {"a.txt", "a", {{"DiscCount", 2}}, {"--disc-size", "cd"}, "DiscCount 2"},
      {"a.txt", "a", nlohmann::json::object(), {"--disc-size", "7T"}, "--disc-size 7T"},
      {"a.txt",
       "a",
       {{"ExtraFiles", {std::string(65, 'n') + ".txt"}}},
       {"--iso"},
       "nnn.txt: a name"},
  };
  for (const Case& c : cases) {
    // The file is put under the loose name when the settings list one, so the settings and the
    // folder agree.
    const std::string name =
        c.settings.contains("ExtraFiles") ? c.settings["ExtraFiles"][0].get<std::string>() : c.file;
    Put("C:\\g\\" + name, c.content);
    PutSettings(c.settings);
    std::vector<std::string> args{"C:/g", "C:/settings.json", "-o", "C:/out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Run("make-disc", args), kExitError) << c.error;
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    // No case gets as far as writing disc 1's install.dat.
    EXPECT_FALSE(Exists("C:\\out\\disc1\\install.dat")) << c.error;
    // Each case removes its file, so the next case sees only its own.
    ASSERT_TRUE(env_.files().RemoveFile("C:\\g\\" + name));
  }
}

TEST(DiscImageTest, VolumeLabelsKeepTheLimits) {
  const std::string title = "サンプルゲーム";  // its second bytes include letters
  // Letters found inside double-byte characters are not taken, so the primary label falls back to
  // CDROM, while the Joliet label keeps the title as it is.
  EXPECT_EQ(DiscVolumeLabels(title, 1, 1).primary, "CDROM");
  EXPECT_EQ(DiscVolumeLabels(title, 1, 1).joliet, title);
  const VolumeLabels long_labels =
      DiscVolumeLabels("Koru the Game: ディレクターズ・カット 完全版 2026", 12, 12);
  // Only the ASCII words survive, upper-cased and joined by underscores, and the disc number
  // follows because the set has more than one disc.
  EXPECT_EQ(long_labels.primary, "KORU_THE_GAME_2026_12");
  // Here the Joliet label is the text before the colon with the disc number added.
  EXPECT_EQ(long_labels.joliet, "Koru the Game 12");
  // Forty letters are cut to 30 and upper-cased before "_2" is added.
  EXPECT_EQ(DiscVolumeLabels(std::string(40, 'x'), 2, 3).primary, std::string(30, 'X') + "_2");
}

}  // namespace
}  // namespace koru::tools
