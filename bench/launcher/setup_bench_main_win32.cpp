// The setup program as the start-up benchmark builds it: the shipped program's run, with
// the end of the start menu's first paint reported to the benchmark's harness.
#include <windows.h>

#include "first_paint_report_win32.h"
#include "launcher/win32/setup_program_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return koru::RunSetupProgram({.start_menu_painted = koru::bench::ReportFirstPaint});
}
