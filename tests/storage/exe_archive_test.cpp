/*
 * Tests putting an archive into an executable and finding it again. AppendArchiveToExe writes the
 * archive after the image, followed by a trailer that holds the image size and "kr".
 * LocateExeTrailer reads that trailer back from the end of a stream, and FindArchiveExe scans a
 * folder's executables in name order for one whose embedded install.dat has the given title.
 * SignedExe builds a minimal PE header whose security directory names a certificate table placed
 * after the trailer, so the tests can check that such a signature is stepped over only when the
 * directory matches it exactly.
 */
#include "storage/exe_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "base/error.h"
#include "platform/memory/memory_env.h"
#include "settings/install_set.h"
#include "storage/exe_trailer.h"
#include "storage/vrfiles.h"

namespace koru {
namespace {

using testing::BuildArchive;
using testing::FixtureEntry;
using testing::Put32;

// Saves a default install set with only Title changed; the bytes become the content of an
// install.dat entry.
std::string SettingsWithTitle(const std::string& title) {
  TKoruInstallSet settings;
  settings.Title = title;
  MemoryStream out;
  settings.SaveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

class ExeArchiveTest : public ::testing::Test {
 protected:
  platform::MemoryEnv env_;

  // An executable image with an archive holding install.dat of the title appended.
  void PutGameExe(const std::string& path, const std::string& title) {
    ASSERT_TRUE(env_.files().PutFile(path, "MZ game image"));
    const std::string archive = path + ".pak";
    ASSERT_TRUE(env_.files().PutFile(
        archive, BuildArchive(102, {{"install.dat", SettingsWithTitle(title), true}})));
    // The separate .pak is removed afterwards, so only the executable holds the archive.
    AppendArchiveToExe(env_, path, archive);
    env_.files().RemoveFile(archive);
  }
};

TEST_F(ExeArchiveTest, AppendedArchiveIsReadThroughTheTrailer) {
  ASSERT_TRUE(env_.files().PutFile("C:\\g\\game.exe", "MZ image"));
  ASSERT_TRUE(env_.files().PutFile("C:\\g\\a.pak",
                                   BuildArchive(102, {{"readme.txt", "inside the exe", false}})));
  AppendArchiveToExe(env_, "C:\\g\\game.exe", "C:\\g\\a.pak");
  const std::string bytes = *env_.files().FileContents("C:\\g\\game.exe");
  EXPECT_EQ(bytes.substr(0, 8), "MZ image");
  // The file ends with the 4-byte little-endian value 8, which is the length of "MZ image" and so
  // the offset where the archive starts, followed by the marker.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x08\0\0\0kr", 6));

  TVrFileCollection archive(env_);
  archive.Open("C:\\g\\game.exe");
  MemoryStream out;
  LoadEntry(archive, out, "readme.txt");
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "inside the exe");

  // One byte more than can be read back is refused before anything is written.
  const int64_t pack = *env_.files().GetFileSize("C:\\g\\a.pak");
  // Image, pack and 6 trailer bytes add up to exactly one byte more than kMaxArchiveExeSize.
  const int64_t too_big = kMaxArchiveExeSize - 6 - pack + 1;
  platform::OpenOptions create;
  create.access = platform::FileAccess::kWrite;
  create.disposition = platform::FileDisposition::kCreateAlways;
  // Sets the file's length without writing its bytes.
  env_.files().OpenFile("C:\\g\\big.exe", create)->SetSize(too_big);
  EXPECT_TRUE(ArchiveExeFits(too_big - 1, pack));
  EXPECT_THROW(AppendArchiveToExe(env_, "C:\\g\\big.exe", "C:\\g\\a.pak"), KoruError);
  // The size is unchanged, so the limit is checked before anything is appended.
  EXPECT_EQ(env_.files().GetFileSize("C:\\g\\big.exe"), too_big);
}

TEST_F(ExeArchiveTest, FindArchiveExe_LooksAtEveryExecutableInNameOrder) {
  // The first executable by name has no trailer; the search goes on past it.
  ASSERT_TRUE(env_.files().PutFile("C:\\inst\\a_tool.exe", "MZ plain"));
  PutGameExe("C:\\inst\\b_other.exe", "Another Game");
  PutGameExe("C:\\inst\\c_game.EXE", "\x83\x5C\x83\x74\x83\x67");
  PutGameExe("C:\\inst\\sub\\d_game.exe", "Deep");
  ASSERT_TRUE(env_.files().PutFile("C:\\inst\\e.dat", "kr"));
  // The upper-case .EXE extension still matches, and the plain a_tool.exe ahead of it is skipped.
  EXPECT_EQ(FindArchiveExe(env_, "C:\\inst", "\x83\x5C\x83\x74\x83\x67"), "C:\\inst\\c_game.EXE");
  EXPECT_EQ(FindArchiveExe(env_, "C:\\inst\\", "Another Game"), "C:\\inst\\b_other.exe");
  // Titles compare exactly.
  EXPECT_EQ(FindArchiveExe(env_, "C:\\inst", "another game"), "");
  // d_game.exe sits in a subfolder, and the search does not go into subfolders.
  EXPECT_EQ(FindArchiveExe(env_, "C:\\inst", "Deep"), "");
  // A folder that does not exist gives an empty result, not an exception.
  EXPECT_EQ(FindArchiveExe(env_, "C:\\missing", "Deep"), "");
}

TEST_F(ExeArchiveTest, FindArchiveExe_UnreadableArchiveOnlyMattersWithoutAMatch) {
  ASSERT_TRUE(env_.files().PutFile("C:\\inst\\a.pak", BuildArchive(102, {{"x", "y", false}})));
  ASSERT_TRUE(env_.files().PutFile("C:\\inst\\a_broken.exe", "MZ"));
  // This archive has no install.dat, and the name order puts a_broken.exe first.
  AppendArchiveToExe(env_, "C:\\inst\\a_broken.exe", "C:\\inst\\a.pak");
  PutGameExe("C:\\inst\\z_game.exe", "Game");
  EXPECT_EQ(FindArchiveExe(env_, "C:\\inst", "Game"), "C:\\inst\\z_game.exe");
  try {
    // With no matching title, the read error from a_broken.exe is thrown instead of an empty
    // result.
    FindArchiveExe(env_, "C:\\inst", "Other");
    FAIL();
  } catch (const KoruError& e) {
    EXPECT_EQ(e.message(), "install.dat:ファイルがありません");
  }
}

// A PE image (PE32, or PE32+ when wide) carrying the archive with install.dat of title,
// then padding zero bytes and a certificate table that its security directory names at
// table_at (from the table's real start when delta is 0).
std::string SignedExe(bool wide, int padding, int64_t delta, const std::string& title) {
  // A 0x40-byte DOS area, 24 bytes of PE signature and file header, then a 224-byte PE32 or
  // 240-byte PE32+ optional header.
  std::string image(0x40 + 24 + (wide ? 240 : 224), '\0');
  // The header pointer at 0x3C points to the PE signature at 0x40.
  image[0] = 'M', image[1] = 'Z', image[0x3C] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  // The size of the optional header, stored in the file header.
  image[0x40 + 20] = static_cast<char>(wide ? 240 : 224);
  // The optional header magic: 0x10B for PE32, 0x20B for PE32+.
  image[0x40 + 24] = 0x0B, image[0x40 + 25] = wide ? 0x02 : 0x01;
  // Sixteen data directories, so the security directory exists.
  image[0x40 + 24 + (wide ? 108 : 92)] = 16;
  const std::string archive = BuildArchive(102, {{"install.dat", SettingsWithTitle(title), true}});
  std::string exe = image + archive;
  // Appends the image size, which is where the archive starts, then the marker and the padding.
  Put32(exe, static_cast<uint32_t>(image.size()));
  exe += std::string("kr") + std::string(padding, '\0');
  // A 16-byte certificate table whose size matches what the directory records.
  const std::string table("\x10\0\0\0\0\x02\x02\0certblob", 16);
  std::string directory;
  Put32(directory, static_cast<uint32_t>(exe.size() + delta));
  Put32(directory, static_cast<uint32_t>(table.size()));
  // Writes offset and size into the security directory, which sits at offset 128 of a PE32
  // optional header and 144 of a PE32+ one.
  exe.replace(0x40 + 24 + (wide ? 144 : 128), 8, directory);
  return exe + table;
}

TEST_F(ExeArchiveTest, TrailerIsFoundBeforeASignatureThatEndsTheFile) {
  struct Case {
    const char* what;
    bool wide;
    int padding;
    int64_t delta;  // moves the security directory off the table
    bool found;
  };
  // Only a directory that names the table exactly is stepped over; any delta or eight padding
  // bytes leave the certificate as the file's end.
  std::vector<Case> cases = {{"directory not at the end", false, 0, -1, false},
                             {"directory past the end", false, 0, 1, false},
                             {"directory far out of the file", true, 4, 1LL << 31, false},
                             {"eight zero bytes are not padding", false, 8, 0, false},
                             {"signed PE32+", true, 3, 0, true}};
  // Paddings from 0 through 7 are all accepted, which fits the eight-byte alignment PE gives the
  // certificate table.
  for (int padding = 0; padding <= 7; ++padding)
    cases.push_back({"signed", false, padding, 0, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " padding " + std::to_string(c.padding));
    const std::string exe = SignedExe(c.wide, c.padding, c.delta, "Signed");
    MemoryStream stream(std::vector<uint8_t>(exe.begin(), exe.end()));
    const ExeTrailer trailer = LocateExeTrailer(stream);
    EXPECT_EQ(trailer.marked, c.found);
    ASSERT_TRUE(env_.files().PutFile("C:\\s\\setup.exe", exe));
    TVrFileCollection archive(env_);
    if (!c.found) {
      if (c.delta != 0) {
        // When the signature is not recognised, the trailer is looked for at the true end of the
        // file and is not found there.
        EXPECT_EQ(trailer.end, static_cast<int64_t>(exe.size()));
      }
      EXPECT_THROW(archive.Open("C:\\s\\setup.exe"), KoruError);
      // An executable with no trailer counts as having no archive, not as an unreadable one, so no
      // exception is thrown.
      EXPECT_EQ(FindArchiveExe(env_, "C:\\s", "Signed"), "");
      continue;
    }
    // The start is the image size, which is where the archive was placed.
    EXPECT_EQ(trailer.start, c.wide ? 0x40 + 24 + 240 : 0x40 + 24 + 224);
    archive.Open("C:\\s\\setup.exe");
    EXPECT_GE(archive.IndexOf("install.dat"), 0);
    EXPECT_EQ(FindArchiveExe(env_, "C:\\s", "Signed"), "C:\\s\\setup.exe");
  }
  // Damaged headers read as unsigned; an unsigned executable reads as before.
  std::string exe = SignedExe(false, 0, 0, "Plain");
  // Dropping the 16-byte table leaves the trailer at the end, as in an unsigned executable.
  exe.resize(exe.size() - 16);
  // One at a time, these break the header pointer, the PE signature, the optional header magic and
  // the optional header size; each alone makes the file read as unsigned.
  for (const size_t damaged : {size_t{0x3C}, size_t{0x41}, size_t{0x40 + 24}, size_t{0x40 + 20}}) {
    std::string copy = SignedExe(false, 0, 0, "Plain");
    copy[damaged] = '\x7F';
    MemoryStream stream(std::vector<uint8_t>(copy.begin(), copy.end()));
    EXPECT_FALSE(LocateExeTrailer(stream).marked) << damaged;
  }
  MemoryStream plain(std::vector<uint8_t>(exe.begin(), exe.end()));
  EXPECT_TRUE(LocateExeTrailer(plain).marked);
  for (const std::string& tiny : std::vector<std::string>{"", "r", "kr", {"\0\0\0\0kr", 6}}) {
    MemoryStream stream(std::vector<uint8_t>(tiny.begin(), tiny.end()));
    const ExeTrailer trailer = LocateExeTrailer(stream);
    // Two bytes already count as marked, but a start exists only when the 4-byte offset fits too,
    // so "kr" is marked with start -1.
    EXPECT_EQ(trailer.marked, tiny.size() >= 2) << tiny;
    EXPECT_EQ(trailer.start, tiny.size() == 6 ? 0 : -1) << tiny;
  }
}

}  // namespace
}  // namespace koru
