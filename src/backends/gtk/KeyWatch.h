// Every key going down or up, whichever application has the keyboard: XInput2 raw events on
// the program's second X connection (no grab, other applications' input untouched), sampled
// as Windows' GetKeyState would be, taps between two samples included.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "backends/common/ComposedEnter.h"
#include "backends/common/KeyTaps.h"
#include "backends/gtk/XConnection.h"

namespace gtkbackend {

class KeyWatch : public XConnection::Client {
 public:
  // Watches from now on, through `connection`, which outlives it.
  explicit KeyWatch(XConnection& connection);
  ~KeyWatch() override;

  // Down now, or down at some moment since the key was last asked about (within a short
  // while), so that a tap between two samples is not lost. Answered from the events already
  // received: no round trip to the server.
  bool KeyDown(int virtualKey);
  // True when every sampled key is up and no press or release is recent enough to count as a
  // tap (backends::KeyTaps::Quiet), where raw key events are seen; never where they are not.
  bool KeysAtRest();
  // Called from the toolkit's loop (one run inside a handler too) once the events that changed
  // a sampled key (down or up, not a repeat) have been read, however they were read: never
  // from inside KeyDown, nor from a wait that blocks on the connection alone.
  void SetOnKeyChange(std::function<void()> handler) { onKeyChange_ = std::move(handler); }

  // When Ctrl+C last went down, seen as keys, and where that came in the connection's order
  // (0: never).
  std::chrono::steady_clock::time_point CopyKeyAt() const { return copyKeyAt_; }
  std::uint64_t CopyKeyOrder() const { return copyKeyOrder_; }
  // A copy that is to be looked up as if Ctrl+C had been tapped (where other applications'
  // keys are not seen, their copies are).
  void TapCopy();
  // What the program's edit box reports of an input method's composition, and of its text:
  // an Enter that the input method takes reaches the watcher only once its commit is in the
  // box (backends::ComposedEnter).
  void Composing(bool underWay);
  void TextChanged();

  void Handle(XEvent& event) override;
  bool Due() const override { return keyChanged_; }
  void Dispatched() override;

 private:
  bool AnyKeyHeld() const;
  bool ControlHeld() const;
  void MapKeys();
  int VirtualKeyOf(int keycode) const;
  void SyncHeldKeys();
  void HandOnComposedEnter();

  XConnection& connection_;
  Display* display_ = nullptr;
  int xiOpcode_ = -1;
  std::array<std::uint8_t, 256> keyToVirtual_{};
  backends::KeyTaps taps_;
  std::array<bool, 256> held_{};
  std::chrono::steady_clock::time_point lastSync_{};
  std::uint64_t copyKeyOrder_ = 0;
  std::chrono::steady_clock::time_point copyKeyAt_{};
  backends::ComposedEnter composedEnter_;
  // The key code of an Enter held back while it is down (0: none).
  int heldBackEnter_ = 0;
  bool keyChanged_ = false;
  std::function<void()> onKeyChange_;
};

}  // namespace gtkbackend
