/*
 * Holds the stack of modal windows behind the ModalWindows calls in one function-local vector,
 * with the innermost window at the back.
 */
#include "platform/modal_windows.h"

#include <algorithm>
#include <vector>

namespace koru::platform {
namespace {

// A function-local static is built on first use, so callers running during other files' static
// initialisation still find it ready.
std::vector<WindowHandle>& Stack() {
  static std::vector<WindowHandle> stack;
  return stack;
}

}  // namespace

// 0 when no modal window is open.
WindowHandle ModalWindows::Innermost() { return Stack().empty() ? 0 : Stack().back(); }

void ModalWindows::Push(WindowHandle window) { Stack().push_back(window); }

// Removes every entry equal to window, wherever it lies, so windows that close out of order leave
// no stale entry behind.
void ModalWindows::Pop(WindowHandle window) {
  auto& stack = Stack();
  stack.erase(std::remove(stack.begin(), stack.end(), window), stack.end());
}

}  // namespace koru::platform
