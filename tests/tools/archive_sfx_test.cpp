// vfkit sfx: an executable that carries its archive, read back through the trailer.
#include <gtest/gtest.h>

#include "storage/exe_archive.h"
#include "tools/archive_test_support.h"
#include "tools/pe_resource.h"

namespace koru::tools {
namespace {

using testing::ArchiveCommandTest;

TEST_F(ArchiveCommandTest, Sfx_AppendsTheArchiveBehindTheExecutableAndListReadsIt) {
  // The explicit length of 21 keeps the embedded NUL: four header bytes plus the 17 characters of
  // "fake game program". Without it the literal would stop after "MZ\x90".
  const std::string exe("MZ\x90\0fake game program", 21);
  Put("C:\\bin\\setup.exe", exe);
  Put("C:\\data\\install.dat", "is108 settings");
  Put("C:\\data\\graphics\\back.mur", "picture");
  // The archive is packed first and on its own, so its bytes can be compared with what sfx
  // appends.
  ASSERT_EQ(Run("pack", {"C:/data", "-o", "C:/data.pak"}), kExitOk);
  ASSERT_EQ(Run("sfx", {"C:/bin/setup.exe", "C:/data.pak", "-o", "C:/dist/game.exe"}), kExitOk)
      << err_.str();

  const std::string packed = Contents("C:\\dist\\game.exe");
  const std::string archive = Contents("C:\\data.pak");
  // The result is the executable unchanged, then the archive unchanged, then a trailer.
  EXPECT_EQ(packed.substr(0, exe.size()), exe);
  EXPECT_EQ(packed.substr(exe.size(), archive.size()), archive);
  // The last two bytes are "kr", the end of the trailer through which list and cat find the
  // archive inside the executable.
  EXPECT_EQ(packed.substr(packed.size() - 2), "kr");
  const nlohmann::json plain = ListJson("C:/data.pak");
  const nlohmann::json entries = ListJson("C:/dist/game.exe");
  ASSERT_EQ(entries.size(), 2u);
  // Offsets through the trailer count from the start of the executable.
  EXPECT_EQ(entries[0]["offset"].get<int64_t>(),
            static_cast<int64_t>(exe.size()) + plain[0]["offset"].get<int64_t>());
  ASSERT_EQ(Run("cat", {"C:/dist/game.exe", "graphics/back.mur"}), kExitOk);
  EXPECT_EQ(out_.str(), "picture");
  // verify also reads the archive through the trailer and passes on the joined file.
  EXPECT_EQ(Run("verify", {"C:/dist/game.exe"}), kExitOk);
  // The input executable is left as it was; sfx writes only the -o file.
  EXPECT_EQ(Contents("C:\\bin\\setup.exe"), exe);
}

TEST_F(ArchiveCommandTest, Sfx_RefusesAnArchiveWhoseDirectoryIsInAnExtFile) {
  Put("C:\\bin\\setup.exe", "MZ");
  Put("C:\\v\\a.txt", "a");
  ASSERT_EQ(Run("pack", {"C:/v", "-o", "C:/v.dat"}), kExitOk);
  // After merge, the archive's directory lives in a separate file, so game.dat cannot travel
  // inside an executable on its own.
  ASSERT_EQ(Run("merge", {"C:/v.dat", "C:/m/game.dat"}), kExitOk);
  EXPECT_EQ(Run("sfx", {"C:/bin/setup.exe", "C:/m/game.dat", "-o", "C:/out.exe"}), kExitError);
  EXPECT_NE(err_.str().find("self-contained"), std::string::npos);
  // The refusal comes before the output is created.
  EXPECT_FALSE(Exists("C:\\out.exe"));

  // A result the setup program could not read (past 1 GiB) is refused up front.
  const int64_t pack = *env_.files().GetFileSize("C:\\v.dat");
  platform::OpenOptions create;
  create.access = platform::FileAccess::kWrite;
  create.disposition = platform::FileDisposition::kCreateAlways;
  // The empty executable is sized so that it and the archive together come 5 bytes short of
  // kMaxArchiveExeSize. The bytes sfx adds behind the archive then carry the result over the
  // limit.
  env_.files().OpenFile("C:\\bin\\big.exe", create)->SetSize(kMaxArchiveExeSize - 5 - pack);
  EXPECT_EQ(Run("sfx", {"C:/bin/big.exe", "C:/v.dat", "-o", "C:/out.exe"}), kExitError);
  // The message names the limit in bytes.
  EXPECT_NE(err_.str().find("1073741824"), std::string::npos);
  EXPECT_FALSE(Exists("C:\\out.exe"));
}

TEST_F(ArchiveCommandTest, Sfx_ResourceRoadAddsASectionOrRefuses) {
  // A PE32 program of one section, no resources: the setup program's place is taken by it.
  std::string pe(0x400, '\0');
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) pe[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Builds the headers at PE/COFF offsets: e_lfanew at 0x3C points to the signature at 0x40. The
  // word at 0x44 sets machine 0 and a section count of 1 at 0x46.
  pe.replace(0, 2, "MZ"), pe.replace(0x40, 2, "PE"), put32(0x3C, 0x40), put32(0x44, 0x10000);
  // Sets optional header size 0xE0, PE32 magic 0x10B, section alignment 0x1000, file alignment
  // 0x200 and headers size 0x200.
  put32(0x54, 0xE0), put32(0x58, 0x10B), put32(0x78, 0x1000), put32(0x7C, 0x200),
      put32(0x94, 0x200);
  // Declares sixteen data directories, then the one section header at 0x138: virtual size 0x100 at
  // address 0x1000, with 0x200 raw bytes at file offset 0x200.
  put32(0xB4, 16), put32(0x138 + 8, 0x100), put32(0x138 + 12, 0x1000), put32(0x138 + 16, 0x200);
  put32(0x138 + 20, 0x200);
  Put("C:\\bin\\setup.exe", pe);
  Put("C:\\data\\install.dat", "is108 settings");
  ASSERT_EQ(Run("pack", {"C:/data", "-o", "C:/data.pak"}), kExitOk);
  ASSERT_EQ(Run("sfx", {"C:/bin/setup.exe", "C:/data.pak", "--resource", "-o", "C:/r.exe"}),
            kExitOk)
      << err_.str();
  const std::string out = Contents("C:\\r.exe");
  // The grown file stays a whole number of 0x200-byte file-alignment blocks.
  EXPECT_EQ(out.size() % 0x200, 0u);
  // The original section's raw bytes keep their place behind the headers.
  EXPECT_EQ(out.substr(0x200, 0x200), pe.substr(0x200));
  EXPECT_EQ(out[0x46], 2);  // one section more
  EXPECT_NE(out.find(Contents("C:\\data.pak")), std::string::npos);
  // Once more over the result: the resource is replaced, the tree is not walked astray.
  ASSERT_EQ(Run("sfx", {"C:/r.exe", "C:/data.pak", "--resource", "-o", "C:/r2.exe"}), kExitOk);
  // Run over its own output, sfx yields a file exactly one 0x200 block longer than the first
  // result.
  EXPECT_EQ(Contents("C:\\r2.exe").size(), out.size() + 0x200);

  // A nonzero size in the certificate directory, the fifth directory at 0xB8, marks the program as
  // signed, and sfx refuses to change it.
  put32(0xD8 + 4, 8);  // a certificate table: signing comes last
  Put("C:\\bin\\signed.exe", pe);
  EXPECT_EQ(Run("sfx", {"C:/bin/signed.exe", "C:/data.pak", "--resource", "-o", "C:/s.exe"}),
            kExitError);
  EXPECT_NE(err_.str().find("already signed"), std::string::npos);
  platform::OpenOptions create;
  create.access = platform::FileAccess::kWrite;
  create.disposition = platform::FileDisposition::kCreateAlways;
  // An archive file simply set to kMaxResourceImageSize minus 0x1000 bytes is enough to push the
  // image past the limit once it becomes a section.
  env_.files().OpenFile("C:\\big.pak", create)->SetSize(kMaxResourceImageSize - 0x1000);
  EXPECT_EQ(Run("sfx", {"C:/bin/setup.exe", "C:/big.pak", "--resource", "-o", "C:/b.exe"}),
            kExitError);
  EXPECT_NE(err_.str().find("1073741824 bytes (1 GiB)"), std::string::npos);
  EXPECT_FALSE(Exists("C:\\b.exe"));
}

TEST_F(ArchiveCommandTest, Sfx_HasHelpAndNeedsAnOutput) {
  EXPECT_EQ(Run("sfx", {"--help"}), kExitOk);
  EXPECT_NE(out_.str().find("usage: vfkit sfx"), std::string::npos);
  // Without -o, both forms are usage errors rather than runtime errors.
  EXPECT_EQ(Run("sfx", {"C:/a.exe", "C:/b.dat"}), kExitUsage);
  EXPECT_EQ(Run("sfx", {"C:/a.exe"}), kExitUsage);
}

}  // namespace
}  // namespace koru::tools
