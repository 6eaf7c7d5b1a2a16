#include "platform/folder_chooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/change_throttle.h"
#include "platform/memory/memory_file_system.h"

namespace koru::platform {
namespace {

std::vector<std::string> Labels(const FolderChooser& chooser) {
  std::vector<std::string> labels;
  for (const FolderChooser::Item& item : chooser.items()) {
    labels.push_back(std::string(item.level, ' ') + item.label);
  }
  return labels;
}

TEST(FolderChooserTest, ListsAncestorsAndSubFoldersOpensThemAndKeepsAFolderPerDrive) {
  MemoryFileSystem files;
  for (const char* folder :
       {"C:\\Games\\b", "C:\\Games\\ソフト", "C:\\Games\\A", "C:\\Games\\.cache"}) {
    ASSERT_TRUE(files.MakeDirectories(folder));
  }
  ASSERT_TRUE(files.PutFile("C:\\Games\\a.txt", "file"));
  ASSERT_TRUE(files.SetAttributes("C:\\Games\\.cache", kAttrDirectory | kAttrHidden));
  files.AddDrive('D');
  ASSERT_TRUE(files.MakeDirectories("D:\\Disc"));

  FolderChooser chooser(files);
  chooser.SetFolder("c:\\Games\\");
  EXPECT_EQ(chooser.folder(), "C:\\Games");
  EXPECT_EQ(chooser.drive(), 'C');
  // Hidden folders and files left out; names in order ignoring case.
  EXPECT_EQ(Labels(chooser),
            (std::vector<std::string>{"C:\\", " Games", "  A", "  b", "  ソフト"}));
  EXPECT_EQ(chooser.current(), 1u);

  // Opening a sub-folder, then the root (Enter or a double click on the item).
  ASSERT_TRUE(chooser.Open(4));
  EXPECT_EQ(chooser.folder(), "C:\\Games\\ソフト");
  EXPECT_EQ(chooser.current(), 2u);
  ASSERT_TRUE(chooser.Open(0));
  EXPECT_EQ(Labels(chooser), (std::vector<std::string>{"C:\\", " Games"}));
  ASSERT_TRUE(chooser.Open(1));
  EXPECT_FALSE(chooser.Open(9));

  // Another drive shows its root, and going back finds the folder left there.
  ASSERT_TRUE(chooser.ChangeDrive('d'));
  EXPECT_EQ(Labels(chooser), (std::vector<std::string>{"D:\\", " Disc"}));
  ASSERT_TRUE(chooser.ChangeDrive('C'));
  EXPECT_EQ(chooser.folder(), "C:\\Games");
  // A drive that is not ready changes nothing; nor does a folder that went away.
  EXPECT_FALSE(chooser.ChangeDrive('Q'));
  EXPECT_EQ(chooser.folder(), "C:\\Games");
  ASSERT_TRUE(files.RemoveDirectoryAt("C:\\Games\\A"));
  EXPECT_FALSE(chooser.Open(2));
  EXPECT_EQ(chooser.folder(), "C:\\Games");
}

TEST(ChangeThrottleTest, HoldsChangesWithinTheIntervalAndLetsTheLastOneOut) {
  uint32_t now = 0xFFFFFFF0u;  // the tick count wraps around meanwhile
  ChangeThrottle throttle([&] { return now; }, 30);
  EXPECT_TRUE(throttle.Offer(1));
  EXPECT_TRUE(throttle.Offer(2));
  now += 29;
  EXPECT_FALSE(throttle.Offer(1));
  EXPECT_FALSE(throttle.Offer(1));
  EXPECT_TRUE(throttle.Holding());
  EXPECT_EQ(throttle.Tick(), std::vector<int>{1});
  EXPECT_FALSE(throttle.Holding());
  // Shown by the tick: the next change waits again.
  now += 1;
  EXPECT_FALSE(throttle.Offer(1));
  EXPECT_TRUE(throttle.Offer(2));
  now += 30;
  EXPECT_TRUE(throttle.Offer(1));
  EXPECT_TRUE(throttle.Tick().empty());
}

}  // namespace
}  // namespace koru::platform
