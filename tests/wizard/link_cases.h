#pragma once

// The elevated deletions and writes next to links, on any platform: a link as the
// update's work folder, one inside it, one as the shortcut folder and one inside another.
// make_link(path) makes path a link and returns a file behind it, which must survive.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/paths.h"
#include "wizard/copy_engine.h"
#include "wizard/shell_link.h"

namespace koru {

inline void ExpectNothingBehindLinksIsTouched(
    platform::Env& env, const std::function<std::string(const std::string&)>& make_link) {
  platform::FileSystem& files = env.files();
  auto put = [&](const std::string& path) {
    files.MakeDirectories(ExtractFilePath(path));
    files.OpenFile(path, {platform::FileAccess::kWrite, platform::FileShare::kNone,
                          platform::FileDisposition::kCreateAlways});
  };
  const std::string temp = AddBackslash(env.system().TempFolder());
  const std::string menu = AddBackslash(env.system().SpecialFolder(lnkCommonPrograms));
  const std::string work = CreateWorkFolder(env);
  put(work + "data\\y");
  put(menu + "Links\\a.lnk");
  const std::vector<std::string> behind = {
      make_link(work + "link"), make_link(temp + kWorkFolderName + "2"), make_link(menu + "Linked"),
      make_link(menu + "Links\\sub")};
  EXPECT_EQ(CreateWorkFolder(env), temp + kWorkFolderName + "3\\");
  DeleteFolderTree(env, work);
  DeleteFolderTree(env, temp + kWorkFolderName + "2");
  EXPECT_FALSE(CreateShortcut(env, "x", "x.exe", "", "", "", lnkCommonPrograms, "Linked",
                              TWindowState::wsNormal, 0, 0));
  DeleteShortcutFolder(env, lnkCommonPrograms, "Linked");
  DeleteShortcutFolder(env, lnkCommonPrograms, "Links");
  for (const std::string& path : behind) EXPECT_TRUE(files.FileExists(path)) << path;
  EXPECT_FALSE(files.FileExists(work + "data\\y"));
  EXPECT_FALSE(files.FileExists(menu + "Links\\a.lnk"));
}

}  // namespace koru
