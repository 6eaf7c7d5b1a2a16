// The archive commands on the host Env over a temporary folder: the shipped sample game
// made into a disc, checked and unpacked again, with its Japanese file names.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/sjis.h"
#include "platform/host/host_env.h"
#include "platform/platform_host_temp_folder.h"
#include "settings/install_set.h"
#include "storage/vrfiles.h"
#include "tools/archive_files.h"
#include "tools/archive_test_support.h"
#include "tools/cli.h"

namespace koru::tools {
namespace {

using testing::U8;

// Sized from GetSize before reading, so an empty file gives an empty string.
std::string ReadAll(platform::Env& env, const std::string& path) {
  platform::OpenOptions options;
  auto file = env.files().OpenFile(path, options);
  std::string bytes(static_cast<size_t>(file->GetSize()), '\0');
  file->ReadExact(bytes.data(), file->GetSize());
  return bytes;
}

class HostArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // Each test gets a HostEnv rooted at its own temporary folder.
    env_ = std::make_unique<platform::HostEnv>(temp_.path() + "/root");
  }
  int Run(const std::string& command, const std::vector<std::string>& args) {
    // Both streams are cleared so each command's output is checked on its own.
    out_.str("");
    err_.str("");
    CommandContext context{*env_, out_, err_, false};
    return RunArchiveCommand(command, args, context);
  }
  // A native path in the program's form.
  static std::string Program(const std::string& native) { return ArgToPath(native); }

  platform::testing::HostTempFolder temp_;
  std::unique_ptr<platform::HostEnv> env_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(HostArchiveTest, SampleGame_MakeDiscVerifyAndExtractGiveBackEveryFile) {
  const std::string game = KORU_SAMPLE_DIR "/game";
  const std::string disc = temp_.path() + "/disc";
  const std::string copy = temp_.path() + "/extracted";
  ASSERT_EQ(Run("make-disc", {game, KORU_SAMPLE_DIR "/settings.json", "-o", disc}), kExitOk)
      << err_.str();
  EXPECT_TRUE(err_.str().empty()) << err_.str();  // the sample draws no warning
  ASSERT_EQ(Run("verify", {disc + "/game.dat"}), kExitOk) << err_.str();
  ASSERT_EQ(Run("extract", {disc + "/game.dat", "-C", copy}), kExitOk) << err_.str();

  TKoruInstallSet settings;
  settings.LoadFromFile(*env_, Program(disc + "/install.dat"));
  EXPECT_EQ(settings.Title, "サンプルゲーム");
  EXPECT_EQ(settings.BackImage, "graphics\\back.mur");
  EXPECT_GT(settings.ProgSize, 0);
  EXPECT_GT(settings.DataSize, 0);

  // Every file of the sample, by relative name with backslash separators.
  const std::vector<std::string> names = ListRelativeFiles(*env_, Program(game));
  EXPECT_NE(std::find(names.begin(), names.end(), "ソース\\表示設定.txt"), names.end());
  for (const std::string& name : names) {
    const std::string source = ReadAll(*env_, Program(game) + "\\" + name);
    // Files the settings mark as extra are expected loose beside game.dat on the disc; all others
    // are expected in the extracted copy.
    const bool loose = settings.IsExtraFile(name);
    const std::string target = Program(loose ? disc : copy) + "\\" + name;
    ASSERT_TRUE(env_->files().FileExists(target)) << SjisToUtf8(target);
    EXPECT_EQ(ReadAll(*env_, target), source) << SjisToUtf8(name);
  }
  EXPECT_FALSE(env_->files().FileExists(Program(copy + "/game.exe")));
}

TEST_F(HostArchiveTest, PackAndCatWithJapaneseNativePaths) {
  const std::string folder = temp_.path() + U8(u8"/素材");
  platform::OpenOptions create;
  create.access = platform::FileAccess::kWrite;
  create.disposition = platform::FileDisposition::kCreateAlways;
  ASSERT_TRUE(env_->files().MakeDirectories(Program(folder + U8(u8"/ソース"))));
  env_->files().OpenFile(Program(folder + U8(u8"/ソース/表.txt")), create)->WriteExact("abc", 3);
  ASSERT_EQ(Run("pack", {folder, "-o", temp_.path() + "/a.dat"}), kExitOk) << err_.str();
  // The entry name is given with a forward slash on the command line.
  ASSERT_EQ(Run("cat", {temp_.path() + "/a.dat", U8(u8"ソース/表.txt")}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "abc");
}

// The sample with a project file, spread over small discs and written as images; an
// independent reader (bsdtar) gives back each disc folder, name by name and byte by byte.
TEST_F(HostArchiveTest, SampleOverSeveralDiscImages_BsdtarReadsBackEachDiscFolder) {
  const std::string game = temp_.path() + "/game";
  const std::string out = temp_.path() + "/out";
  std::filesystem::copy(KORU_SAMPLE_DIR "/game", game, std::filesystem::copy_options::recursive);
  // A 3000-byte project file, checked below to land in the last disc's archive.
  std::ofstream(game + "/koru.kpb") << std::string(3000, 'k');
  // The small disc size spreads the sample over at least two images, as the assertion below
  // requires.
  ASSERT_EQ(Run("make-disc", {game, KORU_SAMPLE_DIR "/settings.json", "-o", out, "--iso",
                              "--disc-size", "388K"}),
            kExitOk)
      << err_.str();
  int discs = 0;
  while (std::filesystem::exists(out + "/disc" + std::to_string(discs + 1) + ".iso")) ++discs;
  ASSERT_GE(discs, 2);
  for (int i = 1; i <= discs; ++i) {
    const std::string disc = out + "/disc" + std::to_string(i);
    const std::string read = temp_.path() + "/read" + std::to_string(i);
    std::filesystem::create_directories(read);
    // LC_ALL=C.UTF-8 makes bsdtar write the extracted names as UTF-8; a non-zero exit fails the
    // test.
    ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 bsdtar -xf " + disc + ".iso -C " + read).c_str()), 0);
    const std::vector<std::string> names = ListRelativeFiles(*env_, Program(disc));
    // The two lists must match in content and in order.
    EXPECT_EQ(ListRelativeFiles(*env_, Program(read)), names);
    for (const std::string& name : names) {
      EXPECT_EQ(ReadAll(*env_, Program(read) + "\\" + name),
                ReadAll(*env_, Program(disc) + "\\" + name))
          << i << " " << SjisToUtf8(name);
    }
    TKoruInstallSet settings;
    settings.LoadFromFile(*env_, Program(disc + "/install.dat"));
    // DiscIndex counts from 0, while DiscCount is the number of discs.
    EXPECT_EQ(settings.DiscIndex, i - 1);
    EXPECT_EQ(settings.DiscCount, discs);
    TVrFileCollection archive(*env_);
    archive.Open(Program(disc + "/game.dat"));
    // The project file ends up only in the last disc's archive, and the back image only in the
    // first.
    EXPECT_EQ(archive.IndexOf("koru.kpb") >= 0, i == discs);
    EXPECT_EQ(archive.IndexOf("graphics\\back.mur") >= 0, i == 1);
  }
}

}  // namespace
}  // namespace koru::tools

#endif  // !_WIN32
