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
#include <utility>
#include <vector>

#include "backends/common/CopyCount.h"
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
  // Whether the clipboard's owner offers the form named `target` (among its TARGETS), and
  // the clipboard in that form as the owner gives it; false or nothing when there is no owner
  // or no answer within `limit`. Block on this connection alone.
  bool ClipboardOffers(const std::string& target, std::chrono::milliseconds limit);
  std::optional<std::string> ReadClipboardAs(const std::string& target,
                                             std::chrono::milliseconds limit);

  // Whether the copy offers the form `target`: on the Wayland clipboard where a data-control
  // device watches it, or as the X owner's TARGETS. Blocks on these connections alone.
  bool CopyOffers(const std::string& target, std::chrono::milliseconds limit);

  // Reads whatever events have arrived.
  void Read();
  // In a Wayland session, looks at the copies other applications made since the last look;
  // from the main loop only, as it reads the clipboard.
  void LookAtCopies();
  // When Ctrl+C last went down, seen as keys.
  std::chrono::steady_clock::time_point CopyKeyAt() const { return copyKeyAt_; }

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
  void LookAtWaylandCopy();
  // A copy another application made: counted as a Ctrl+C tapped where backends::CopyCount
  // says it is a word to look up.
  void CountCopy(const backends::SeenCopy& copy);
  bool CopyPendingNow() const { return lastCopy_ > lastOwnerChange_; }
  bool HasClipboardOwner();
  // Asks the clipboard's owner for `target`, answered as `type` (None: any), until `deadline`.
  std::pair<backends::SelectionTransfer::State, std::optional<std::string>> Convert(
      Atom target, Atom type, std::chrono::steady_clock::time_point deadline);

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
  std::uint64_t lastOwnerChange_ = 0;
  Window requestor_ = None;
  Atom property_ = None;
  Atom utf8_ = None;
  Atom incr_ = None;
  // In a Wayland session other applications' keys are not seen, their copies are: a copy
  // counts as a Ctrl+C tapped.
  bool copiesCount_ = false;
  // Owner changes not looked at yet, and whether a Ctrl+C seen as keys made the last.
  bool copyToLookAt_ = false;
  bool copyKeyed_ = false;
  std::chrono::steady_clock::time_point copyKeyAt_{};
  // Which of the copies looked at are words to look up.
  backends::CopyCount copies_;
  // The owner's text, as of the owner change numbered `textOf_`.
  std::string text_;
  std::optional<std::uint64_t> textOf_;
  // The owner's TARGETS, as of the owner change numbered `targetsOf_`.
  std::vector<Atom> targets_;
  std::optional<std::uint64_t> targetsOf_;
  // The clipboard transfer in progress, if any.
  std::optional<backends::SelectionTransfer> transfer_;
  GSource* source_ = nullptr;
  gpointer sourceFd_ = nullptr;
  bool keyChanged_ = false;
  std::function<void()> onKeyChange_;
};

}  // namespace gtkbackend
