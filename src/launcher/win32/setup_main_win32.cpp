// The shipped setup program's entry: the run without hooks.
#include <windows.h>

#include "launcher/win32/setup_program_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return koru::RunSetupProgram({}); }
