// The timers: GLib timeouts, and the key changes the key watcher reports, raised to every timer
// that listens for them.
#include <gdk/gdk.h>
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

// Ticks and key changes reach the program only once the toolkit has handled the window's input
// that came before them, as a timer message comes only when no input is queued: an Enter the
// watcher sees must find the letters typed before it in the edit box, however far behind a
// busy machine has left the window's event queue.
constexpr int kTickPriority = GDK_PRIORITY_EVENTS + 1;

backends::TimerList<Timer>& Timers() {
  static backends::TimerList<Timer> timers;
  return timers;
}

void RaiseKeyChange();

class Timer : public forms::TimerPeer {
 public:
  explicit Timer(GtkPlatform& platform) : keys_(platform.Keys()) {
    keys_.SetOnKeyChange(RaiseKeyChange);
    // In a Wayland session the keys include other applications' copies: they are watched from
    // the moment keys are.
    platform.Clipboard();
  }
  ~Timer() override { Stop(); }
  void Start(unsigned intervalMs, std::function<void()> onTick) override {
    Stop();
    onTick_ = std::move(onTick);
    source_ = g_timeout_add_full(kTickPriority, intervalMs, OnTimeout, this, nullptr);
  }
  void Stop() override {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }
  bool KeysAtRest() override { return keys_.KeysAtRest(); }

 private:
  static gboolean OnTimeout(gpointer self) {
    static_cast<Timer*>(self)->onTick_();
    return G_SOURCE_CONTINUE;
  }
  KeyWatch& keys_;
  std::function<void()> onTick_;
  guint source_ = 0;
  backends::TimerList<Timer>::Entry listed_{Timers(), this};
};

// Changes that come while one is waiting are raised together: the watcher keeps their taps.
guint keyChangeDue = 0;

void RaiseKeyChange() {
  if (keyChangeDue != 0) return;
  keyChangeDue = g_idle_add_full(
      kTickPriority,
      [](gpointer) -> gboolean {
        keyChangeDue = 0;
        Timers().RaiseKeyChange();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace

std::unique_ptr<forms::TimerPeer> CreateTimerPeer(GtkPlatform& platform) {
  return std::make_unique<Timer>(platform);
}

}  // namespace gtkbackend
