/*
 * Tests how TKoruInstallSet reads, writes and deletes its registry values, checks for an
 * installation and round-trips install.dat, all on an in-memory MemoryEnv. Each test gets a fresh
 * settings object whose RegistryKey is joined under Software in the current user's hive. The
 * helpers Open and Create reach that same registry directly, so a test can see what the settings
 * object left behind. A wrapping Env whose registry refuses writable opens shows how a failed
 * write surfaces.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/memory/memory_env.h"
#include "settings/install_dat_writer.h"
#include "settings/install_set.h"

namespace koru {
namespace {

using platform::MemoryEnv;
using platform::RegistryRoot;
using platform::RegistryValueType;

class InstallSetRegistryTest : public ::testing::Test {
 protected:
  // Each test starts from this key, so values land in Software\Maker\Game unless the test changes
  // RegistryKey before its first call.
  InstallSetRegistryTest() { settings_.RegistryKey = "\\Maker\\Game"; }

  // Opens without creating and without write access, so a null result means the key does not
  // exist; the deletion tests rely on that.
  std::unique_ptr<platform::RegistryKey> Open(const std::string& path) {
    return env_.registry().OpenKey(RegistryRoot::kCurrentUser, path, false, false);
  }
  // Creates the key with write access and, when a value name is given, stores "v" under it so the
  // key is not empty; a failed ASSERT here ends only this helper, not the calling test.
  void Create(const std::string& path, const std::string& value_name = "") {
    auto key = env_.registry().OpenKey(RegistryRoot::kCurrentUser, path, true, true);
    ASSERT_TRUE(key);
    if (!value_name.empty()) {
      ASSERT_TRUE(key->WriteString(value_name, "v"));
    }
  }

  MemoryEnv env_;
  TKoruInstallSet settings_;
};

TEST_F(InstallSetRegistryTest, WriteCreatesTheKeyAndReadFindsIt) {
  // Nothing has been written yet, so the read falls back to the caller's default instead of
  // throwing.
  EXPECT_EQ(settings_.ReadRegValue(env_, kRegInstallPath, "default"), "default");
  settings_.WriteRegValue(env_, kRegInstallPath, "C:\\Game\\ソ\\");
  // The leading backslash of RegistryKey does not produce an empty path part: "\Maker\Game" ends
  // up at Software\Maker\Game.
  auto key = Open("Software\\Maker\\Game");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadValue(kRegInstallPath)->type, RegistryValueType::kString);
  EXPECT_EQ(settings_.ReadRegValue(env_, kRegInstallPath, ""), "C:\\Game\\ソ\\");
  // Without the leading backslash the key is the same one.
  settings_.RegistryKey = "Maker\\Game";
  EXPECT_EQ(settings_.ReadRegValue(env_, kRegInstallPath, ""), "C:\\Game\\ソ\\");
  // A value that is missing from a key that exists also yields the default.
  EXPECT_EQ(settings_.ReadRegValue(env_, kRegCdDrive, "none"), "none");
}

TEST_F(InstallSetRegistryTest, ValueOfAnotherTypeIsAnError) {
  Create("Software\\Maker\\Game");
  // Reopened writable but without create, because Create has already made the key.
  auto key =
      env_.registry().OpenKey(RegistryRoot::kCurrentUser, "Software\\Maker\\Game", false, true);
  // An expandable string is still a string.
  ASSERT_TRUE(key->WriteValue(kRegCdDrive, {RegistryValueType::kExpandString, "%X%"}));
  EXPECT_EQ(settings_.ReadRegValue(env_, kRegCdDrive, ""), "%X%");
  // A value of type kOther holds raw bytes, so ReadRegValue throws a KoruError that names the
  // value instead of returning the bytes as text.
  ASSERT_TRUE(key->WriteValue(kRegInstallPath, {RegistryValueType::kOther, "\x01\x00"}));
  try {
    settings_.ReadRegValue(env_, kRegInstallPath, "");
    // ADD_FAILURE records the failure but keeps the test running, so the checks after the try
    // block still execute.
    ADD_FAILURE() << "a binary value was read as text";
  } catch (const KoruError& error) {
    EXPECT_EQ(error.message(), "'InstallPath' のデータ型が不正です");
  }
  // Every road reads it as no installation, and the next install writes a string.
  settings_.ExeFile = "game.exe";
  EXPECT_EQ(settings_.ReadInstallPath(env_), "");
  EXPECT_FALSE(settings_.IsInstalled(env_));
  // The write replaces the binary value with a string, so ReadInstallPath now returns it.
  settings_.WriteRegValue(env_, kRegInstallPath, "C:\\Game\\");
  EXPECT_EQ(settings_.ReadInstallPath(env_), "C:\\Game\\");
}

TEST_F(InstallSetRegistryTest, EmptyRegistryKeyTouchesNothing) {
  settings_.RegistryKey.clear();
  // This snapshot, compared at the end, proves that the read, the write and the delete together
  // created, changed and removed nothing.
  const std::string before = env_.registry().Serialize();
  EXPECT_EQ(settings_.ReadRegValue(env_, kRegInstallPath, "d"), "d");
  settings_.WriteRegValue(env_, kRegInstallPath, "x");
  settings_.DeleteRegistryKey(env_);
  EXPECT_EQ(env_.registry().Serialize(), before);
}

// A registry that refuses to create keys, as a user without rights would see it.
class RefusingRegistry : public platform::Registry {
 public:
  explicit RefusingRegistry(platform::Registry& inner) : inner_(inner) {}
  std::unique_ptr<platform::RegistryKey> OpenKey(RegistryRoot root, const std::string& path,
                                                 bool create, bool writable) override {
    // Every writable open is refused with nullptr, and read-only opens pass through, so reads
    // still work while WriteRegValue cannot get a key to write to.
    return writable ? nullptr : inner_.OpenKey(root, path, create, writable);
  }
  // Reports failure without touching the wrapped registry.
  bool DeleteKeyTree(RegistryRoot, const std::string&, const std::string&) override {
    return false;
  }

 private:
  platform::Registry& inner_;
};

class RefusingEnv : public platform::Env {
 public:
  platform::FileSystem& files() override { return inner_.files(); }
  platform::Registry& registry() override { return registry_; }
  platform::System& system() override { return inner_.system(); }
  platform::Shell& shell() override { return inner_.shell(); }

 private:
  MemoryEnv inner_;
  // Declared after inner_, so inner_ is already constructed when this reference to its registry is
  // taken; swapping the two declarations would bind to an object not yet built.
  RefusingRegistry registry_{inner_.registry()};
};

TEST_F(InstallSetRegistryTest, WriteThatCannotBeDoneIsReported) {
  RefusingEnv refusing;
  try {
    // The refused open reaches the caller as a KoruError naming the value rather than as a silent
    // no-op.
    settings_.WriteRegValue(refusing, kRegCdDrive, "D:");
    ADD_FAILURE() << "the refused write passed for a success";
  } catch (const KoruError& error) {
    EXPECT_EQ(error.message(), "'CDDrive' の設定に失敗しました");
  }
}

TEST_F(InstallSetRegistryTest, DeleteRemovesTheKeyTreeAndEmptiedParents) {
  Create("Software\\Other", "x");
  Create("Software\\Maker\\Game\\Sub\\Deeper", "y");
  settings_.WriteRegValue(env_, kRegInstallPath, "C:\\Game\\");
  // Removes Game together with its Sub\Deeper subtree, then climbs: Maker is left empty and goes
  // too, while Other, holding a value, keeps Software alive.
  settings_.DeleteRegistryKey(env_);
  EXPECT_FALSE(Open("Software\\Maker\\Game"));
  EXPECT_FALSE(Open("Software\\Maker"));
  EXPECT_TRUE(Open("Software\\Other"));

  // Software itself stays even when nothing else is left in it.
  TKoruInstallSet only;
  only.RegistryKey = "Only";
  // Takes a parent path and a child name; removing Other leaves Software with nothing but the key
  // this object writes.
  env_.registry().DeleteKeyTree(RegistryRoot::kCurrentUser, "Software", "Other");
  // Even an empty value creates Software\Only, so the delete below has something to remove.
  only.WriteRegValue(env_, kRegCdDrive, "");
  only.DeleteRegistryKey(env_);
  EXPECT_FALSE(Open("Software\\Only"));
  EXPECT_TRUE(Open("Software"));
}

TEST_F(InstallSetRegistryTest, DeleteStopsAtAParentWithOtherContent) {
  settings_.RegistryKey = "\\A\\B\\C\\Game";
  settings_.WriteRegValue(env_, kRegInstallPath, "C:\\Game\\");
  Create("Software\\A\\Sibling");
  // Game, C and B are each left empty in turn and removed; A still holds Sibling, so the climb
  // stops at A.
  settings_.DeleteRegistryKey(env_);
  EXPECT_FALSE(Open("Software\\A\\B"));
  EXPECT_TRUE(Open("Software\\A\\Sibling"));

  Create("Software\\A\\B\\C\\Game");
  // This time B holds a value, so the delete removes Game and the emptied C but stops at B.
  Create("Software\\A\\B", "value");
  settings_.DeleteRegistryKey(env_);
  EXPECT_FALSE(Open("Software\\A\\B\\C"));
  EXPECT_TRUE(Open("Software\\A\\B"));
}

TEST_F(InstallSetRegistryTest, TrailingBackslashNamesTheSameKey) {
  // The trailing backslash is dropped as well, so write and delete both act on
  // Software\Maker\Game.
  settings_.RegistryKey = "\\Maker\\Game\\";
  settings_.WriteRegValue(env_, kRegCdDrive, "D:");
  EXPECT_TRUE(Open("Software\\Maker\\Game"));
  settings_.DeleteRegistryKey(env_);
  EXPECT_FALSE(Open("Software\\Maker"));
}

TEST_F(InstallSetRegistryTest, DeleteOfMissingKeyOrBareBackslashChangesNothing) {
  Create("Software\\Keep", "x");
  const std::string before = env_.registry().Serialize();
  settings_.DeleteRegistryKey(env_);
  // Both names point at no key below Software; deleting with them must leave Software and its Keep
  // subkey as they were.
  for (const char* key : {"\\", "\\\\"}) {
    settings_.RegistryKey = key;
    settings_.DeleteRegistryKey(env_);
  }
  EXPECT_EQ(env_.registry().Serialize(), before);
}

TEST_F(InstallSetRegistryTest, IsInstalledNeedsTheExecutableInTheRecordedFolder) {
  settings_.ExeFile = "game.exe";
  EXPECT_FALSE(settings_.IsInstalled(env_));
  // Recorded without a trailing backslash; once the file exists the check below finds
  // C:\Games\ソ\game.exe, so a separator is added when the path joins ExeFile.
  settings_.WriteRegValue(env_, kRegInstallPath, "C:\\Games\\ソ");
  // A recorded path on its own is not enough; the executable must be there too.
  EXPECT_FALSE(settings_.IsInstalled(env_));
  ASSERT_TRUE(env_.files().PutFile("C:\\Games\\ソ\\game.exe", "MZ"));
  EXPECT_TRUE(settings_.IsInstalled(env_));
  ASSERT_TRUE(env_.files().RemoveFile("C:\\Games\\ソ\\game.exe"));
  // Removing the file turns the result back to false, so the file is looked for on every call.
  EXPECT_FALSE(settings_.IsInstalled(env_));
}

TEST(InstallSetFilesTest, SaveToFileAndLoadFromFileRoundTrip) {
  MemoryEnv env;
  ASSERT_TRUE(env.files().MakeDirectories("C:\\Game"));
  const TKoruInstallSet written = testing::SampleInstallSet();
  written.SaveToFile(env, "C:\\Game\\install.dat");
  // The saved file begins with the tag "is108", and LoadFromFile below returns 108 as the version
  // it read.
  EXPECT_EQ(env.files().FileContents("C:\\Game\\install.dat")->substr(0, 5), "is108");
  TKoruInstallSet loaded;
  EXPECT_EQ(loaded.LoadFromFile(env, "C:\\Game\\install.dat"), 108);
  EXPECT_EQ(loaded, written);
  // A missing file throws KoruError instead of leaving the object at its defaults.
  EXPECT_THROW(loaded.LoadFromFile(env, "C:\\Game\\missing.dat"), KoruError);
}

}  // namespace
}  // namespace koru
