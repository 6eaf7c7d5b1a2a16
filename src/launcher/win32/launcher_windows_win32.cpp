/*
 * Builds each launcher window from a form logic object and its layout table. RunStartMenu shows
 * the start menu modally and returns the form's result and launch choice. RunWizard shows the
 * background window and hands its handle to the wizard runner, which runs the wizard over it. In
 * both, FormCreate runs before the paint hooks are set and before the window shows.
 */
#include "launcher/win32/launcher_windows_win32.h"

#include <string>

#include "launcher/main_form.h"
#include "launcher/start_form.h"
#include "launcher/win32/background_paint_win32.h"
#include "platform/win32/form_window.h"

namespace koru {

using platform::win32::FormOptions;
using platform::win32::FormWindow;

Win32LauncherWindows::Win32LauncherWindows(platform::Env& env, platform::UserInterface& ui,
                                           WizardRunner run_wizard)
    : env_(env), ui_(ui), run_wizard_(std::move(run_wizard)) {}

StartMenuOutcome Win32LauncherWindows::RunStartMenu(TKoruInstallSet& settings,
                                                    TVrFileCollection& archive) {
  TFormStart form(env_, ui_, settings, archive);
  FormOptions options;
  options.client_width = kStartMenuWidth;
  options.client_height = kStartMenuHeight;
  FormWindow window(form, ui_, TFormStart::Layout(), options);
  // Outside any window procedure: a damaged picture fails out of here to the entry.
  form.FormCreate(window);
  window.OnPaintBackground = [&form](HDC dc, int width, int height) {
    const RECT all = {0, 0, width, height};
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    PaintPictureBox(dc, form.PaintBox());
  };
  // The hook is copied as it stands at this call, so OnStartMenuPainted has to be set before
  // RunStartMenu.
  window.OnFirstPaint = OnStartMenuPainted;
  window.ShowModal();
  return {form.ModalResult(), form.LaunchChoice()};
}

void Win32LauncherWindows::RunWizard(TKoruInstallSet& settings, TVrFileCollection* archive,
                                     const std::vector<std::string>& arguments) {
  TFormMain form(ui_, settings, archive);
  FormOptions options;
  options.client_width = kMainFormWidth;
  options.client_height = kMainFormHeight;
  FormWindow window(form, ui_, TFormMain::Layout(), options);
  form.FormCreate(window, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  window.OnPaintBackground = [&form](HDC dc, int width, int height) {
    PaintGradient(dc, form.GradBox(), width, height);
    PaintPictureBox(dc, form.PaintBox());
  };
  window.Show();
  // archive is passed on as given, and it is null on the removal road.
  run_wizard_(window.handle(), settings, archive, arguments);
}

}  // namespace koru
