#pragma once

// The setup program's run on Windows, shared by the shipped program's entry and the
// start-up benchmark's own build of it. The shipped entry passes no hooks: nothing the
// program reads (no environment variable, no file) switches on test or benchmark
// behaviour.

#include <functional>

namespace koru {

struct SetupProgramHooks {
  // Called once, after the start menu's first paint has been drawn.
  std::function<void()> start_menu_painted;
};

// Prepares the process (DLL search, error mode, COM, common controls), splits the command
// line and runs InstallEntry. A failure that reaches this point is shown in the
// "アプリケーション エラー" box and gives exit code 1.
int RunSetupProgram(const SetupProgramHooks& hooks);

}  // namespace koru
