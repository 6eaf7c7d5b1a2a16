#pragma once

// The program's modal windows, innermost last. Boxes the system shows on the program's
// behalf (the shell's error and progress boxes) belong to the innermost one, else to no
// window, so that such a box never falls behind the wizard. User-interface thread only.

#include <cstdint>

namespace koru::platform {

// A window as the platform knows it (an HWND on Windows); 0 is none.
using WindowHandle = std::uintptr_t;

class ModalWindows {
 public:
  // The innermost modal window, or 0.
  static WindowHandle Innermost();
  static void Push(WindowHandle window);
  static void Pop(WindowHandle window);
};

// A window that is modal for the lifetime of this object.
class ModalWindowScope {
 public:
  explicit ModalWindowScope(WindowHandle window) : window_(window) { ModalWindows::Push(window); }
  ~ModalWindowScope() { ModalWindows::Pop(window_); }
  ModalWindowScope(const ModalWindowScope&) = delete;
  ModalWindowScope& operator=(const ModalWindowScope&) = delete;

 private:
  WindowHandle window_;
};

}  // namespace koru::platform
