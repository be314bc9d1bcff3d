// The timers: GLib timeouts, and the key changes the key watcher reports, raised to every timer
// that listens for them.
#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

#include "backends/common/KeyChange.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/ClipboardReader.h"
#include "backends/gtk/KeyWatch.h"

namespace gtkbackend {
namespace {

class Timer;

backends::TimerList<Timer>& Timers() {
  static backends::TimerList<Timer> timers;
  return timers;
}

void RaiseKeyChange();

class Timer : public forms::TimerPeer {
 public:
  Timer() {
    KeyWatch::Get().SetOnKeyChange(RaiseKeyChange);
    // In a Wayland session the keys include other applications' copies: they are watched from
    // the moment keys are.
    ClipboardReader::Get();
  }
  ~Timer() override { Stop(); }
  void Start(unsigned intervalMs, std::function<void()> onTick) override {
    Stop();
    onTick_ = std::move(onTick);
    source_ = g_timeout_add(intervalMs, OnTimeout, this);
  }
  void Stop() override {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }
  bool KeysAtRest() override { return KeyWatch::Get().KeysAtRest(); }

 private:
  static gboolean OnTimeout(gpointer self) {
    static_cast<Timer*>(self)->onTick_();
    return G_SOURCE_CONTINUE;
  }
  std::function<void()> onTick_;
  guint source_ = 0;
  backends::TimerList<Timer>::Entry listed_{Timers(), this};
};

void RaiseKeyChange() { Timers().RaiseKeyChange(); }

}  // namespace

std::unique_ptr<forms::TimerPeer> CreateTimerPeer() { return std::make_unique<Timer>(); }

}  // namespace gtkbackend
