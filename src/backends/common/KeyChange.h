// A change of a sampled key reaches every timer peer of the process that listens for one
// (forms::TimerPeer::OnKeyChange). The same on every backend: the list is the backend's own,
// and a handler that one timer runs may destroy a timer later in it.
#pragma once

#include <algorithm>
#include <vector>

namespace backends {

// Raises OnKeyChange on each timer of `timers`, the live list, skipping any that left it while
// an earlier one's handler ran.
template <class Timer>
void RaiseKeyChange(const std::vector<Timer*>& timers) {
  // As the list was: the handlers may change the list itself.
  const std::vector<Timer*> snapshot(timers.begin(), timers.end());
  for (Timer* timer : snapshot) {
    if (std::find(timers.begin(), timers.end(), timer) == timers.end()) continue;
    if (timer->OnKeyChange) timer->OnKeyChange();
  }
}

}  // namespace backends
