// A connection of its own to the X server that sees, in the server's order, every key going
// down (XInput2 raw events: no grab, other applications' input untouched) and every change of
// the CLIPBOARD's owner (XFixes), and that fetches the clipboard's text from another
// application without running the toolkit's loop.
#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "backends/common/KeyTaps.h"
#include "backends/common/SelectionTransfer.h"

namespace gtkbackend {

class X11Watch {
 public:
  static X11Watch& Get();

  // Down now, or down at some moment since the key was last asked about (within a short
  // while), so that a tap between two samples is not lost. Answered from the events already
  // received: no round trip to the server.
  bool KeyDown(int virtualKey);

  // True when a Ctrl+C was pressed after the clipboard last changed owner: the copying
  // application has not put its text there yet.
  bool CopyPending();
  // Waits until the clipboard changes owner after the last Ctrl+C, or until `limit` after that
  // Ctrl+C. It blocks on this connection alone, so that nothing else of the program runs
  // meanwhile, unless the copy is the program's own (its window had the keyboard): the toolkit
  // and the page's engine then make it, in the toolkit's loop, which runs while it is awaited
  // and in which the program's own events wait their turn (the framework queues them).
  void WaitForCopy(std::chrono::milliseconds limit, bool ownCopy);

  // The clipboard's text as UTF-8, asked of its owner in another process; nothing when there
  // is no owner, it has no text, or it does not answer within `limit`. Blocks on this
  // connection alone.
  std::optional<std::string> ReadClipboard(std::chrono::milliseconds limit);

  // Reads whatever events have arrived.
  void Read();

  // True when every sampled key is up and no press or release is recent enough to count as a
  // tap (backends::KeyTaps::Quiet), where raw key events are seen; never where they are not.
  bool KeysAtRest();
  // Called from the toolkit's loop (one run inside a handler too) once the events that changed
  // a sampled key (down or up, not a repeat) have been read, however they were read: never
  // from inside KeyDown, nor from a wait that blocks on this connection alone.
  void SetOnKeyChange(std::function<void()> handler) { onKeyChange_ = std::move(handler); }

  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;
  X11Watch(X11Watch&&) = delete;
  X11Watch& operator=(X11Watch&&) = delete;

 private:
  X11Watch();
  ~X11Watch();
  static gboolean Prepare(GSource* source, gint* timeout);
  static gboolean Check(GSource* source);
  static gboolean Dispatch(GSource* source, GSourceFunc callback, gpointer data);
  // Events already in Xlib's queue (a round trip reads what came before its reply) or a key
  // change not yet raised: the connection's file shows neither.
  bool Due() const;
  void Handle(XEvent& event);
  bool AnyKeyHeld() const;
  void MapKeys();
  int VirtualKeyOf(int keycode) const;
  bool ControlHeld() const;
  void SyncHeldKeys();
  void Wait(std::chrono::steady_clock::time_point deadline);
  void TakeProperty();

  Display* display_ = nullptr;
  int xiOpcode_ = -1;
  int fixesEvent_ = -1;
  Atom clipboard_ = None;
  std::array<std::uint8_t, 256> keyToVirtual_{};
  backends::KeyTaps taps_;
  std::array<bool, 256> held_{};
  std::chrono::steady_clock::time_point lastSync_{};
  std::uint64_t sequence_ = 0;
  std::uint64_t lastCopy_ = 0;
  std::chrono::steady_clock::time_point lastCopyAt_{};
  std::uint64_t lastOwnerChange_ = 0;
  Window requestor_ = None;
  Atom property_ = None;
  Atom utf8_ = None;
  Atom incr_ = None;
  // The clipboard transfer in progress, if any.
  std::optional<backends::SelectionTransfer> transfer_;
  GSource* source_ = nullptr;
  gpointer sourceFd_ = nullptr;
  bool keyChanged_ = false;
  std::function<void()> onKeyChange_;
};

}  // namespace gtkbackend
