#include "platform/folder_chooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/change_throttle.h"
#include "platform/memory/memory_file_system.h"

namespace koru::platform {
namespace {

// Each item as its indentation in spaces and its label.
std::vector<std::string> Shown(const FolderChooser& chooser) {
  std::vector<std::string> shown;
  for (const auto& item : chooser.items())
    shown.push_back(std::string(item.level, ' ') + item.label);
  return shown;
}

TEST(FolderChooserTest, ListsOpensAndKeepsAFolderPerDrive) {
  MemoryFileSystem files;
  files.AddDrive('D');
  for (const char* name : {"b", "ソフト", "A", ".x"}) {
    ASSERT_TRUE(files.MakeDirectories(std::string("C:\\Games\\") + name));
  }
  ASSERT_TRUE(files.PutFile("C:\\Games\\a.txt", "file"));
  ASSERT_TRUE(files.SetAttributes("C:\\Games\\.x", kAttrDirectory | kAttrHidden));
  FolderChooser chooser(files);
  chooser.SetFolder("c:\\Games\\");
  // No files, no hidden folders; names in order ignoring case.
  EXPECT_EQ(Shown(chooser), (std::vector<std::string>{"C:\\", " Games", "  A", "  b", "  ソフト"}));
  EXPECT_EQ(chooser.current(), 1u);
  ASSERT_TRUE(chooser.Open(4));  // Enter or a double click
  EXPECT_EQ(chooser.folder(), "C:\\Games\\ソフト");
  ASSERT_TRUE(chooser.Open(1));
  EXPECT_FALSE(chooser.Open(9));
  // Another drive shows its root; back again, the folder left there.
  ASSERT_TRUE(chooser.ChangeDrive('d'));
  EXPECT_EQ(Shown(chooser), (std::vector<std::string>{"D:\\"}));
  ASSERT_TRUE(chooser.ChangeDrive('C'));
  EXPECT_EQ(chooser.folder(), "C:\\Games");
  // A drive that is not ready changes nothing; nor does a folder that went away.
  EXPECT_FALSE(chooser.ChangeDrive('Q'));
  ASSERT_TRUE(files.RemoveDirectoryAt("C:\\Games\\A"));
  EXPECT_FALSE(chooser.Open(2));
  EXPECT_EQ(chooser.folder(), "C:\\Games");
}

TEST(ChangeThrottleTest, HoldsChangesWithinTheIntervalAndLetsTheLastOneOut) {
  uint32_t now = 0xFFFFFFF0u;  // the tick count wraps around meanwhile
  ChangeThrottle throttle([&] { return now; }, 30);
  EXPECT_TRUE(throttle.Offer(1) && throttle.Offer(2));
  now += 29;
  EXPECT_FALSE(throttle.Offer(1));
  EXPECT_EQ(throttle.Tick(), std::vector<int>{1});
  EXPECT_FALSE(throttle.Holding());
  now += 1;  // shown by the tick: the next change waits again
  EXPECT_FALSE(throttle.Offer(1));
  EXPECT_TRUE(throttle.Offer(2));
  now += 30;
  EXPECT_TRUE(throttle.Offer(1));
  EXPECT_TRUE(throttle.Tick().empty());
}

}  // namespace
}  // namespace koru::platform
