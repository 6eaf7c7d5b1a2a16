/*
 * Tests TVrFileCollection merging one archive (the disc) into another and verifying entry
 * checksums, all on an in-memory env with a D: drive and a C:\Game folder. PutDisc closes the disc
 * collection, writes a freshly built archive and reopens it, so a test can change the disc's
 * contents between merges. A merged archive keeps its entry data in the .dat file and its
 * directory in a matching .ext file. The tests check which entries supersede others, that
 * cancelled or failing merges leave the old pair on disk, and that VerifyChecksums skips unchecked
 * entries while it reports damage, truncation and cancellation.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "archive_fixture.h"
#include "base/error.h"
#include "platform/memory/memory_env.h"
#include "storage/vrfiles.h"

namespace koru {
namespace {

using testing::BuildArchive;
using testing::FixtureEntry;

// Copies the stream's bytes into a string so contents compare with EXPECT_EQ.
std::string Text(const MemoryStream& m) { return std::string(m.Bytes().begin(), m.Bytes().end()); }

// zlib crc32 seeded with 0 over the whole string; the cast narrows zlib's result to 32 bits.
uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// An entry whose checksum covers its stored bytes, as the writer records it.
FixtureEntry Checked(const std::string& name, const std::string& content, uint32_t time,
                     bool compress = true) {
  FixtureEntry e{name, content, compress, time, 0, false};
  // The checksum is taken over Stored(e), which is the compressed form when compress is true, so
  // it matches what is actually in the archive.
  e.crc = Crc(testing::Stored(e));
  return e;
}

class ArchiveMergeTest : public ::testing::Test {
 protected:
  platform::MemoryEnv env_;
  // Both collections borrow env_, which is declared first and so is already built when they are
  // constructed.
  TVrFileCollection target_{env_};
  TVrFileCollection disc_{env_};

  void PutDisc(const std::vector<FixtureEntry>& entries) {
    // Releases the previous disc file before PutFile replaces it, then opens the new one.
    disc_.Open("");
    ASSERT_TRUE(env_.files().PutFile("D:\\game.dat", BuildArchive(102, entries)));
    disc_.Open("D:\\game.dat");
  }
  std::string Load(TVrFileCollection& c, const std::string& name) {
    MemoryStream out;
    // LoadEntry writes the named entry's content into the memory stream.
    LoadEntry(c, out, name);
    return Text(out);
  }
  void SetUp() override {
    // Without this drive the D:\game.dat paths used by PutDisc could not be written.
    env_.files().AddDrive('D');
    env_.files().MakeDirectories("C:\\Game");
  }
};

TEST_F(ArchiveMergeTest, MergingIntoAMissingArchiveCreatesDataAndExtFile) {
  PutDisc({Checked("install.dat", "settings", 10), Checked("bg.mur", "picture", 10, false)});
  // The archive does not exist yet; the merge below creates it.
  target_.OpenArchive("C:\\Game\\game.dat", true);
  ASSERT_TRUE(target_.MergeFrom(disc_));
  // IndexOf does not find the end marker by its name, although the successive-merge test counts it
  // among the entries.
  EXPECT_EQ(target_.IndexOf(kEndMarkerName), -1);
  EXPECT_TRUE(target_.VerifyChecksums());
  target_.Open("");  // a created archive shuts out every other opener
  // The data file starts with entry data; the directory lives in the .ext file.
  const std::string data = *env_.files().FileContents("C:\\Game\\game.dat");
  EXPECT_EQ(data.substr(0, 2), "\x78\x9C");
  EXPECT_TRUE(env_.files().FileExists("C:\\Game\\game.ext"));

  TVrFileCollection reread(env_);
  reread.Open("C:\\Game\\game.dat");
  // Because the directory is kept in the .ext file, the first entry starts at offset 0 of the data
  // file.
  EXPECT_EQ(reread.Entry(0).Offset, 0);
  EXPECT_EQ(Load(reread, "install.dat"), "settings");
  EXPECT_EQ(Load(reread, "bg.mur"), "picture");
  EXPECT_TRUE(reread.VerifyChecksums());
}

TEST_F(ArchiveMergeTest, OnlyNewerEntriesSupersedeAndTheirBytesAreAppended) {
  PutDisc({Checked("a.txt", "first a", 10), Checked("b.txt", "first b", 10)});
  target_.OpenArchive("C:\\Game\\game.dat", true);
  ASSERT_TRUE(target_.MergeFrom(disc_));
  target_.Open("C:\\Game\\game.dat");
  // Recorded so the later merge can be shown to append bytes rather than rewrite the file.
  const int64_t size_before = *env_.files().GetFileSize("C:\\Game\\game.dat");

  // Same time changes nothing, and a merge that appends nothing leaves the .ext alone.
  const std::string ext_before = *env_.files().FileContents("C:\\Game\\game.ext");
  PutDisc({Checked("a.txt", "same time", 10)});
  // An entry with the same time as the one in the target is not newer, so nothing is taken and
  // MergeFrom returns false.
  EXPECT_FALSE(target_.MergeFrom(disc_));
  EXPECT_EQ(*env_.files().FileContents("C:\\Game\\game.ext"), ext_before);

  // A.TXT at 11 is newer than a.txt at 10 and names match without regard to case, so it supersedes
  // it; b.txt at 9 is older and dropped; the separate entry and the already superseded /c.txt are
  // not copied.
  PutDisc({Checked("A.TXT", "second a", 11), Checked("b.txt", "older b", 9),
           FixtureEntry{"sep.bin", "separate", false, 99, 0, true},
           Checked("/c.txt", "superseded on the disc", 50)});
  ASSERT_TRUE(target_.MergeFrom(disc_));
  EXPECT_GT(*env_.files().GetFileSize("C:\\Game\\game.dat"), size_before);
  target_.Open("C:\\Game\\game.dat");
  // The superseded /a.txt, b.txt, the appended A.TXT and the end marker, counted as in the
  // successive-merge test.
  ASSERT_EQ(target_.Count(), 4);
  EXPECT_EQ(target_.Entry(0).Name(), "/a.txt");
  EXPECT_EQ(target_.Entry(2).Name(), "A.TXT");
  // The lookup ignores case and skips the superseded name, so "a.txt" finds A.TXT, while "/a.txt"
  // still reaches the old bytes.
  EXPECT_EQ(Load(target_, "a.txt"), "second a");
  EXPECT_EQ(Load(target_, "/a.txt"), "first a");
  EXPECT_EQ(Load(target_, "b.txt"), "first b");
  EXPECT_EQ(target_.IndexOf("sep.bin"), -1);
  EXPECT_EQ(target_.IndexOf("/c.txt"), -1);
  EXPECT_EQ(target_.IndexOf("c.txt"), -1);
  EXPECT_TRUE(target_.VerifyChecksums());
}

TEST_F(ArchiveMergeTest, StaleBytesOfACancelledMergeAreNotCountedIntoAnEntry) {
  PutDisc({Checked("a.txt", "alpha", 10)});
  target_.OpenArchive("C:\\Game\\game.dat", true);
  ASSERT_TRUE(target_.MergeFrom(disc_));
  // The data file's size after the first merge, which is the end the .ext written by that merge
  // describes.
  const int64_t recorded_end = *env_.files().GetFileSize("C:\\Game\\game.dat");

  // A later merge was cancelled after copying bytes but before writing the .ext file.
  target_.Open("C:\\Game\\game.dat");
  PutDisc({Checked("big.txt", std::string(5000, 'z') + "tail", 20, false)});
  // A handler that never sets abort lets this merge copy big.txt all the way through.
  target_.OnProgress = [](TVrFile&, int64_t, int, int, bool&) {};
  ASSERT_TRUE(target_.MergeFrom(disc_));
  target_.Open("");
  // Restore the old directory: the data file now carries bytes behind its recorded end.
  PutDisc({Checked("a.txt", "alpha", 10)});
  TVrFileCollection fresh(env_);
  fresh.OpenArchive("C:\\Game\\fresh.dat", true);
  ASSERT_TRUE(fresh.MergeFrom(disc_));
  fresh.Open("");
  ASSERT_TRUE(env_.files().CopyFileTo("C:\\Game\\fresh.ext", "C:\\Game\\game.ext", false));
  ASSERT_GT(*env_.files().GetFileSize("C:\\Game\\game.dat"), recorded_end);

  target_.Open("C:\\Game\\game.dat");
  // The restored directory holds only a.txt, and it ends exactly at recorded_end.
  ASSERT_EQ(target_.Entry(0).Size + target_.Entry(0).Offset, recorded_end);
  PutDisc({Checked("b.txt", "beta", 30)});
  ASSERT_TRUE(target_.MergeFrom(disc_));
  target_.Open("C:\\Game\\game.dat");
  // The new entry is written from the directory's recorded end, so the stale big.txt bytes after
  // it are overwritten and do not become part of any entry.
  EXPECT_EQ(target_.Entry(1).Offset, recorded_end);
  EXPECT_EQ(Load(target_, "a.txt"), "alpha");
  EXPECT_EQ(Load(target_, "b.txt"), "beta");
  EXPECT_TRUE(target_.VerifyChecksums());
}

TEST_F(ArchiveMergeTest, CancelledOrDamagedMergeLeavesTheOldArchive) {
  PutDisc({Checked("a.txt", "alpha", 10), Checked("b.txt", "beta", 10)});
  target_.OpenArchive("C:\\Game\\game.dat", true);
  // Sets abort when progress reports the second entry.
  target_.OnProgress = [](TVrFile&, int64_t, int index, int, bool& abort) { abort = index == 1; };
  // The cancelled merge still returns true, but because this was a new archive neither file is
  // left behind.
  EXPECT_TRUE(target_.MergeFrom(disc_));
  // A data file that no directory names is not left behind.
  EXPECT_FALSE(env_.files().FileExists("C:\\Game\\game.ext"));
  EXPECT_FALSE(env_.files().FileExists("C:\\Game\\game.dat"));

  target_.OnProgress = nullptr;
  ASSERT_TRUE(target_.MergeFrom(disc_));
  const std::string ext = *env_.files().FileContents("C:\\Game\\game.ext");
  const int64_t size = *env_.files().GetFileSize("C:\\Game\\game.dat");
  FixtureEntry damaged = Checked("c.txt", "gamma", 20);
  // Flipping the lowest bit makes the checksum disagree with the stored bytes.
  damaged.crc ^= 1;
  PutDisc({Checked("a.txt", "newer alpha", 20), damaged});
  // The newer a.txt would be taken, but the damaged c.txt throws EntryDamagedError, and both files
  // stay exactly as they were before the call.
  EXPECT_THROW(target_.MergeFrom(disc_), EntryDamagedError);
  EXPECT_EQ(*env_.files().FileContents("C:\\Game\\game.ext"), ext);
  EXPECT_EQ(*env_.files().GetFileSize("C:\\Game\\game.dat"), size);
  // The collection still describes the archive on disc.
  EXPECT_EQ(target_.Count(), 2);
  EXPECT_EQ(Load(target_, "a.txt"), "alpha");
  EXPECT_TRUE(target_.VerifyChecksums());
}

TEST_F(ArchiveMergeTest, SuccessiveMergesIntoOneCollectionKeepTheEndOfTheData) {
  target_.OpenArchive("C:\\Game\\game.dat", true);
  PutDisc({Checked("disc1.txt", "one", 10)});
  ASSERT_TRUE(target_.MergeFrom(disc_));
  PutDisc({Checked("disc2.txt", "two", 10), Checked("disc1.txt", "newer one", 11)});
  // The second merge runs on the same collection without a reopen, yet it appends after the first
  // merge's data.
  ASSERT_TRUE(target_.MergeFrom(disc_));
  EXPECT_TRUE(target_.VerifyChecksums());
  target_.Open("C:\\Game\\game.dat");
  EXPECT_EQ(target_.Count(), 4);  // the superseded entry and the end marker included
  EXPECT_EQ(Load(target_, "disc1.txt"), "newer one");
  EXPECT_EQ(Load(target_, "disc2.txt"), "two");
}

TEST_F(ArchiveMergeTest, VerifyChecksums_DetectsDamageAndSkipsUncheckedEntries) {
  // A checksum of 0 marks an entry as unchecked.
  FixtureEntry unchecked{"zero.txt", "no checksum", false, 1, 0, false};
  // The leading slash marks the entry as superseded, so its broken checksum does not fail the
  // check.
  FixtureEntry superseded = Checked("/old.txt", "old", 1, false);
  superseded.crc ^= 1;  // never checked
  ASSERT_TRUE(env_.files().PutFile(
      "C:\\g\\game.dat", BuildArchive(102, {unchecked, superseded, Checked("ok.txt", "fine", 1)})));
  TVrFileCollection archive(env_);
  archive.Open("C:\\g\\game.dat");
  EXPECT_TRUE(archive.VerifyChecksums());
  // Only the loaded directory's copy of the checksum changes, and the check now fails, so it
  // compares against the directory in memory.
  archive.Entry(2).Crc ^= 0x100;
  EXPECT_FALSE(archive.VerifyChecksums());
  TVrFileCollection none(env_);
  // A collection with nothing opened reports false rather than true.
  EXPECT_FALSE(none.VerifyChecksums());
}

TEST_F(ArchiveMergeTest, VerifyChecksums_SeparateFilesAreCheckedAgainstTheirContent) {
  FixtureEntry separate{"movie\\op.txt", std::string(400, 'm'), true, 1, 0, true};
  // For a separate entry the checksum covers the raw content, not its compressed form.
  separate.crc = Crc(separate.content);
  ASSERT_TRUE(env_.files().PutFile("C:\\g\\game.dat", BuildArchive(102, {separate})));
  TVrFileCollection archive(env_);
  archive.Open("C:\\g\\game.dat");
  EXPECT_TRUE(archive.VerifyChecksums());
  // Setting the checksum of the compressed bytes fails, so separate files are checked against
  // their content as read.
  archive.Entry(0).Crc = Crc(testing::Stored(separate));
  EXPECT_FALSE(archive.VerifyChecksums());
}

TEST_F(ArchiveMergeTest, VerifyChecksums_TruncatedDataFailsAndProgressCanCancel) {
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < 12; ++i) entries.push_back(Checked("f" + std::to_string(i), "data", 1));
  std::string bytes = BuildArchive(102, entries);
  // Cutting the last three bytes leaves the stored data short, so verification fails even though
  // Open succeeds.
  ASSERT_TRUE(env_.files().PutFile("C:\\g\\game.dat", bytes.substr(0, bytes.size() - 3)));
  TVrFileCollection archive(env_);
  archive.Open("C:\\g\\game.dat");
  EXPECT_FALSE(archive.VerifyChecksums());
  std::vector<int> reported;
  archive.OnProgress = [&reported](TVrFile&, int64_t, int index, int count, bool& abort) {
    EXPECT_EQ(count, 12);
    reported.push_back(index);
    // Aborts on the first call it gets.
    abort = true;
  };
  EXPECT_TRUE(archive.VerifyChecksums());
  // The first and only progress call arrives at index 9 of the 12 entries, and the cancelled check
  // returns true.
  EXPECT_EQ(reported, std::vector<int>{9});
}

}  // namespace
}  // namespace koru
