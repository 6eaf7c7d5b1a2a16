/*
 * For each item, Offer lets a change through when the item was never shown or was last shown at
 * least interval_ms_ ago; otherwise it marks the item held. Tick releases every held item at once
 * and restamps it. The unsigned difference now - shown_at stays correct across a clock wrap.
 */
#include "platform/change_throttle.h"

#include <algorithm>

namespace koru::platform {

bool ChangeThrottle::Offer(int item) {
  State& state = items_[item];
  const uint32_t now = clock_();
  if (state.ever_shown && now - state.shown_at < interval_ms_) {
    state.held = true;
    return false;
  }
  state = {now, true, false};
  return true;
}

std::vector<int> ChangeThrottle::Tick() {
  std::vector<int> due;
  const uint32_t now = clock_();
  for (auto& [item, state] : items_) {
    if (!state.held) continue;
    due.push_back(item);
    state = {now, true, false};
  }
  return due;
}

bool ChangeThrottle::Holding() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const auto& entry) { return entry.second.held; });
}

}  // namespace koru::platform
