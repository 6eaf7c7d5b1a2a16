#pragma once

// Holds back changes of what a window shows (a label's text, a bar's position) that come
// faster than the eye follows: a long operation names each of thousands of entries, and
// every change is a round trip to the window system (under Wine, to its server). A change
// held back goes out with the next tick; the last one always arrives.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace koru::platform {

class ChangeThrottle {
 public:
  // clock: milliseconds that may wrap around (GetTickCount).
  ChangeThrottle(std::function<uint32_t()> clock, uint32_t interval_ms)
      : clock_(std::move(clock)), interval_ms_(interval_ms) {}

  // A new value for item: true when it may be shown now (it counts as shown), false when
  // it is held until the next tick; the caller keeps the value and arms its timer.
  bool Offer(int item);
  // The items held back, in item order, which now count as shown.
  std::vector<int> Tick();
  bool Holding() const;
  uint32_t interval_ms() const { return interval_ms_; }

 private:
  struct State {
    uint32_t shown_at = 0;
    bool ever_shown = false;
    bool held = false;
  };
  std::function<uint32_t()> clock_;
  uint32_t interval_ms_;
  std::map<int, State> items_;
};

}  // namespace koru::platform
