// The timers: SetTimer's thread timers, and the key changes the hook reports, raised to every
// timer that listens for them.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "backends/common/KeyChange.h"
#include "backends/win32/Backend.h"
#include "backends/win32/Win32.h"
#include "forms/Peers.h"

namespace win32backend {
namespace {

class Timer;

backends::TimerList<Timer>& Timers() {
  static backends::TimerList<Timer> timers;
  return timers;
}

class Timer : public forms::TimerPeer {
 public:
  Timer() = default;
  ~Timer() override { Stop(); }
  void Start(unsigned intervalMs, std::function<void()> onTick) override {
    Stop();
    onTick_ = std::move(onTick);
    id_ = SetTimer(nullptr, 0, intervalMs, OnTimer);
    // The watcher is the timer: without it no key is ever seen.
    if (id_ == 0) FailWithSystemError("The timer cannot be started", GetLastError());
    Running()[id_] = this;
  }
  void Stop() override {
    if (id_ == 0) return;
    KillTimer(nullptr, id_);
    Running().erase(id_);
    id_ = 0;
  }
  // Windows (7 and later) drops a low-level hook that is slow to answer (LowLevelHooksTimeout)
  // without telling the program, and passes it over while this thread is busy: the hook's view
  // may be stale, so the ticks go on sampling the keys themselves.
  bool KeysAtRest() override { return false; }

 private:
  static std::map<UINT_PTR, Timer*>& Running() {
    static std::map<UINT_PTR, Timer*> running;
    return running;
  }
  static void CALLBACK OnTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    auto it = Running().find(id);
    if (it != Running().end() && it->second->onTick_) it->second->onTick_();
  }

  UINT_PTR id_ = 0;
  std::function<void()> onTick_;
  backends::TimerList<Timer>::Entry listed_{Timers(), this};
};

}  // namespace

void RaiseKeyChange() { Timers().RaiseKeyChange(); }

std::unique_ptr<forms::TimerPeer> CreateTimerPeer() { return std::make_unique<Timer>(); }

}  // namespace win32backend
