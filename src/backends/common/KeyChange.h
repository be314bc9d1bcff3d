// A change of a sampled key reaches every timer peer of the process that listens for one
// (forms::TimerPeer::OnKeyChange). The same on every backend: the list is the backend's own
// (a TimerList), and a handler that one timer runs may destroy a timer later in it.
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

// A backend's timer peers, in the order they were made: each is on the list from its making to
// its end, through the Entry it holds as a member.
template <class Timer>
class TimerList {
 public:
  class Entry {
   public:
    Entry(TimerList& list, Timer* timer) : list_(list), timer_(timer) {
      list_.timers_.push_back(timer);
    }
    ~Entry() { std::erase(list_.timers_, timer_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    Entry(Entry&&) = delete;
    Entry& operator=(Entry&&) = delete;

   private:
    TimerList& list_;
    Timer* timer_;
  };

  const std::vector<Timer*>& All() const { return timers_; }
  void RaiseKeyChange() const { backends::RaiseKeyChange(timers_); }

 private:
  std::vector<Timer*> timers_;
};

}  // namespace backends
