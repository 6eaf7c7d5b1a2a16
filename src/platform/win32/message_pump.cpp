#include "platform/win32/message_pump.h"

#include "platform/modal_windows.h"

namespace koru::platform::win32 {
namespace {

constexpr DWORD kPumpIntervalMs = 10;
constexpr DWORD kPaintIntervalMs = 30;

}  // namespace

HWND ActiveModalWindow() { return reinterpret_cast<HWND>(ModalWindows::Innermost()); }

void PushModalWindow(HWND window) { ModalWindows::Push(reinterpret_cast<WindowHandle>(window)); }

void PopModalWindow(HWND window) { ModalWindows::Pop(reinterpret_cast<WindowHandle>(window)); }

void DispatchThreadMessage(MSG& message) {
  const HWND form = ActiveModalWindow();
  if (form != nullptr && ::IsWindow(form)) {
    // Enter goes to the form first: dialog navigation alone would press the default
    // button, even with another button or the folder list focused.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
        (message.hwnd == form || ::IsChild(form, message.hwnd)) &&
        ::SendMessageW(form, kWmFormKey, message.wParam, 0) != 0) {
      return;
    }
    if (::IsDialogMessageW(form, &message)) return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

bool PumpWaitingMessages() {
  // A long operation pumps after each of thousands of entries. Looking at the queue is a
  // round trip to the window system (under Wine, to its server), so it is looked at no
  // more than every kPumpIntervalMs: a click waits at most that long, which nobody sees.
  // Input, posted and sent messages then run at once; repaints at most every
  // kPaintIntervalMs, as the eye sees no difference above some thirty updates a second.
  static DWORD last_pump = 0;
  static DWORD last_paint = 0;
  const DWORD now = ::GetTickCount();
  if (now - last_pump < kPumpIntervalMs) return true;
  last_pump = now;
  UINT filter = PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
  if (now - last_paint >= kPaintIntervalMs) {
    filter |= PM_QS_PAINT;
    last_paint = now;
  }
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | filter)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    DispatchThreadMessage(message);
  }
  return true;
}

}  // namespace koru::platform::win32
