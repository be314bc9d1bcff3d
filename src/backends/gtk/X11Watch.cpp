#include "backends/gtk/X11Watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include "backends/common/CopyWait.h"
#include "backends/gtk/DataControl.h"
#include "winapi/winapi.h"

namespace gtkbackend {
namespace {

// How often the held keys are checked against the server's keymap (one round trip).
constexpr auto kResync = std::chrono::seconds(2);
// Without raw key events the keymap is all there is: read once per sample (the keys of one
// tick are asked within microseconds, ticks are 90 ms apart).
constexpr auto kResyncEachSample = std::chrono::milliseconds(20);
// A copy's owner that does not answer costs at most this much.
constexpr auto kLookLimit = std::chrono::milliseconds(900);
// A copy that comes this soon after a Ctrl+C seen as keys is that Ctrl+C's.
constexpr auto kKeyedCopy = std::chrono::seconds(1);

// What the program does without a part of the X server, said once, as it starts doing it.
void SayDegraded(const std::string& what) { std::fprintf(stderr, "vellumi: %s\n", what.c_str()); }

gboolean OnCopyDeadline(gpointer expired) {
  *static_cast<bool*>(expired) = true;
  return G_SOURCE_REMOVE;
}

gboolean OnCopySeen(gpointer /*self*/) {
  X11Watch::Get().LookAtCopies();
  return G_SOURCE_REMOVE;
}

// Whether one of this program's own windows (on the toolkit's connection) is `window`.
bool OwnWindow(Window window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkWindow* known = gdk_x11_window_lookup_for_display(display, window);
  return known != nullptr && gdk_window_get_window_type(known) != GDK_WINDOW_FOREIGN;
}

}  // namespace

gboolean X11Watch::Prepare(GSource* /*source*/, gint* timeout) {
  *timeout = -1;
  return Get().Due() ? TRUE : FALSE;
}

gboolean X11Watch::Check(GSource* source) {
  X11Watch& watch = Get();
  bool readable = (g_source_query_unix_fd(source, watch.sourceFd_) & G_IO_IN) != 0;
  return readable || watch.Due() ? TRUE : FALSE;
}

gboolean X11Watch::Dispatch(GSource* /*source*/, GSourceFunc /*callback*/, gpointer /*data*/) {
  X11Watch& watch = Get();
  watch.Read();
  watch.LookAtCopies();
  if (watch.keyChanged_) {
    watch.keyChanged_ = false;
    if (watch.onKeyChange_) watch.onKeyChange_();
  }
  return G_SOURCE_CONTINUE;
}

bool X11Watch::Due() const {
  return display_ != nullptr && (keyChanged_ || XQLength(display_) > 0);
}

X11Watch& X11Watch::Get() {
  static X11Watch watch;
  return watch;
}

X11Watch::X11Watch() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    SayDegraded(
        "no second connection to the X server: Ctrl+C in other applications is not seen, and "
        "their copies are not read");
    return;
  }
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  Window root = DefaultRootWindow(display_);
  if (XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error) != 0 &&
      XIQueryVersion(display_, &major, &minor) == Success) {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display_, root, &mask, 1);
  } else {
    xiOpcode_ = -1;
    SayDegraded(
        "the X server has no XInput2: keys are read at each 90 ms sample, so a Ctrl+C tapped "
        "between two samples is missed and a copy that lands after its Ctrl+C is not awaited");
  }
  if (XFixesQueryExtension(display_, &fixesEvent_, &error) != 0) {
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    // Where a data-control device sees every copy, the owner changes need not be counted.
    if (DataControl* control = DataControl::Get(); control != nullptr) {
      control->OnSelection = [this] { LookAtWaylandCopy(); };
    } else {
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      copiesCount_ = wayland != nullptr && wayland[0] != '\0';
    }
    XFixesSelectSelectionInput(display_, root, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    fixesEvent_ = -1;
    SayDegraded(
        "the X server has no XFixes: a copy cannot be seen landing, so every Ctrl+C waits " +
        std::to_string(backends::kCopyWait.count()) + " ms before the clipboard is read");
  }
  MapKeys();
  SyncHeldKeys();
  requestor_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display_, requestor_, PropertyChangeMask);
  property_ = XInternAtom(display_, "VELLUMI_CLIPBOARD", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  incr_ = XInternAtom(display_, "INCR", False);
  XFlush(display_);
  static GSourceFuncs functions = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&functions, sizeof(GSource));
  sourceFd_ = g_source_add_unix_fd(source_, ConnectionNumber(display_), G_IO_IN);
  // The loops that run inside a handler (a script's answer, the program's own copy awaited)
  // must see the keys and the clipboard too; what a key change starts the framework queues.
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, nullptr);
}

X11Watch::~X11Watch() {
  if (display_ == nullptr) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  XDestroyWindow(display_, requestor_);
  XCloseDisplay(display_);
}

void X11Watch::MapKeys() {
  keyToVirtual_.fill(0);
  const std::pair<KeySym, int> keys[] = {
      {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL}, {XK_Shift_L, VK_SHIFT},
      {XK_Shift_R, VK_SHIFT},     {XK_Alt_L, VK_MENU},        {XK_Alt_R, VK_MENU},
      {XK_Meta_L, VK_MENU},       {XK_Meta_R, VK_MENU},       {XK_ISO_Level3_Shift, VK_MENU},
      {XK_Return, VK_RETURN},     {XK_KP_Enter, VK_RETURN},   {XK_c, 'C'},
  };
  for (const auto& [symbol, virtualKey] : keys) {
    KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code != 0) keyToVirtual_[code] = static_cast<std::uint8_t>(virtualKey);
  }
}

bool X11Watch::AnyKeyHeld() const {
  for (int code = 8; code < 256; ++code) {
    if (held_[code] && keyToVirtual_[code] != 0) return true;
  }
  return false;
}

bool X11Watch::ControlHeld() const {
  for (int code = 8; code < 256; ++code) {
    if (held_[code] && keyToVirtual_[code] == VK_CONTROL) return true;
  }
  return false;
}

int X11Watch::VirtualKeyOf(int keycode) const {
  return keycode >= 0 && keycode < 256 ? keyToVirtual_[keycode] : 0;
}

void X11Watch::Handle(XEvent& event) {
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    MapKeys();
    return;
  }
  if (fixesEvent_ >= 0 && event.type == fixesEvent_ + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    bool keyed = CopyPendingNow();
    lastOwnerChange_ = ++sequence_;
    // The owner being asked has gone: no answer, or no further piece, will come.
    if (transfer_ && notify.subtype != XFixesSetSelectionOwnerNotify) transfer_->Fail();
    // The program's own copies are looked up by their keys alone.
    if (copiesCount_ && notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None &&
        !OwnWindow(notify.owner)) {
      if (!copyToLookAt_) g_idle_add(OnCopySeen, this);
      copyToLookAt_ = true;
      copyKeyed_ = keyed;
    }
    return;
  }
  if (event.type == SelectionNotify && event.xselection.requestor == requestor_) {
    if (!transfer_) return;
    if (event.xselection.property == None) {
      transfer_->Refused();
    } else {
      TakeProperty();
    }
    return;
  }
  if (event.type == PropertyNotify && event.xproperty.window == requestor_) {
    if (transfer_ && transfer_->Now() == backends::SelectionTransfer::State::Receiving &&
        event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue) {
      TakeProperty();
    }
    return;
  }
  if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_) return;
  if (XGetEventData(display_, &event.xcookie) == 0) return;
  const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
  int virtualKey = VirtualKeyOf(raw->detail);
  bool repeat = (raw->flags & XIKeyRepeat) != 0;
  if (virtualKey != 0 && !repeat && event.xcookie.evtype == XI_RawKeyPress) {
    held_[raw->detail] = true;
    taps_.Pressed(virtualKey, std::chrono::steady_clock::now());
    if (virtualKey == 'C' && ControlHeld()) {
      lastCopy_ = ++sequence_;
      copyKeyAt_ = std::chrono::steady_clock::now();
    }
    keyChanged_ = true;
  } else if (virtualKey != 0 && event.xcookie.evtype == XI_RawKeyRelease) {
    held_[raw->detail] = false;
    taps_.Released(virtualKey, std::chrono::steady_clock::now());
    keyChanged_ = true;
  }
  XFreeEventData(display_, &event.xcookie);
}

void X11Watch::Read() {
  if (display_ == nullptr) return;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Handle(event);
  }
}

void X11Watch::SyncHeldKeys() {
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  for (int code = 0; code < 256; ++code) held_[code] = (keys[code / 8] & (1 << (code % 8))) != 0;
  lastSync_ = std::chrono::steady_clock::now();
}

bool X11Watch::KeyDown(int virtualKey) {
  Read();
  if (display_ == nullptr || virtualKey <= 0 || virtualKey > 255) return false;
  auto now = std::chrono::steady_clock::now();
  // The raw events keep the held keys up to date; now and then the server's own keymap
  // confirms them, should an event ever have been missed.
  if (now - lastSync_ > (xiOpcode_ >= 0 ? kResync : kResyncEachSample)) SyncHeldKeys();
  bool down = false;
  for (int code = 8; code < 256 && !down; ++code) {
    down = held_[code] && keyToVirtual_[code] == virtualKey;
  }
  return taps_.Down(virtualKey, down, now);
}

bool X11Watch::KeysAtRest() {
  Read();
  if (display_ == nullptr || xiOpcode_ < 0) return false;
  auto now = std::chrono::steady_clock::now();
  // As in KeyDown, the server confirms a key held for long, so that a release ever missed does
  // not keep the watcher awake.
  if (AnyKeyHeld() && now - lastSync_ > kResync) SyncHeldKeys();
  return !AnyKeyHeld() && taps_.Quiet(now);
}

bool X11Watch::CopyPending() {
  Read();
  return CopyPendingNow();
}

void X11Watch::LookAtCopies() {
  if (!copyToLookAt_ || transfer_) return;
  copyToLookAt_ = false;
  backends::SeenCopy copy{ReadClipboard(kLookLimit), false, copyKeyed_};
  // An owner that gave no text is not asked again: it costs one wait, not two.
  copy.secret = copy.text && CopyOffers(backends::kSecretMarker, kLookLimit);
  // Another owner came meanwhile: it is looked at next.
  if (!copyToLookAt_) CountCopy(copy);
}

void X11Watch::LookAtWaylandCopy() {
  DataControl* control = DataControl::Get();
  auto now = std::chrono::steady_clock::now();
  // The program's own copies reach the compositor through XWayland.
  Read();
  Window owner = display_ != nullptr ? XGetSelectionOwner(display_, clipboard_) : None;
  if (owner != None && OwnWindow(owner)) return;
  backends::SeenCopy copy{control->ReceiveText(now + kLookLimit)};
  // A Ctrl+C seen as keys made the copy that comes within the copy's wait after it.
  copy.keyed = now - copyKeyAt_ < kKeyedCopy;
  copy.secret = CopyOffers(backends::kSecretMarker, kLookLimit);
  CountCopy(copy);
}

bool X11Watch::CopyOffers(const std::string& target, std::chrono::milliseconds limit) {
  DataControl* control = DataControl::Get();
  if (control != nullptr && control->Offers(target)) return true;
  // wlroots passes an X application's copy on without the targets that are no MIME type (the
  // secret marker among them): the application itself is asked.
  return ClipboardOffers(target, limit);
}

void X11Watch::CountCopy(const backends::SeenCopy& copy) {
  if (!copies_.Counts(copy)) return;
  auto now = std::chrono::steady_clock::now();
  taps_.Pressed(VK_CONTROL, now);
  taps_.Pressed('C', now);
  taps_.Released('C', now);
  taps_.Released(VK_CONTROL, now);
  keyChanged_ = true;
}

void X11Watch::Wait(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  GPollFD fd{ConnectionNumber(display_), G_IO_IN, 0};
  g_poll(&fd, 1, static_cast<gint>(std::max<long>(1, left.count())));
  Read();
}

void X11Watch::WaitForCopy(std::chrono::milliseconds limit, bool ownCopy) {
  auto deadline = copyKeyAt_ + limit;
  if (!ownCopy) {
    while (CopyPending() && std::chrono::steady_clock::now() < deadline) Wait(deadline);
    return;
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (!CopyPending() || left.count() <= 0) return;
  bool expired = false;
  guint timeout = g_timeout_add(static_cast<guint>(left.count()), OnCopyDeadline, &expired);
  while (CopyPending() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timeout);
}

// Reads (and deletes, which asks an incremental sender for the next piece) the property the
// owner has put its answer in.
void X11Watch::TakeProperty() {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(display_, requestor_, property_, 0, 0x1FFFFFFF, True, AnyPropertyType,
                         &type, &format, &items, &after, &bytes) != Success) {
    transfer_->Fail();
    return;
  }
  // Xlib hands 32-bit items as longs.
  std::size_t size = format == 8 ? items : format == 16 ? items * 2 : items * sizeof(long);
  transfer_->Received(
      type, std::string_view(reinterpret_cast<const char*>(bytes), bytes != nullptr ? size : 0));
  if (bytes != nullptr) XFree(bytes);
}

std::pair<backends::SelectionTransfer::State, std::optional<std::string>> X11Watch::Convert(
    Atom target, Atom type, std::chrono::steady_clock::time_point deadline) {
  XDeleteProperty(display_, requestor_, property_);
  transfer_.emplace(type, incr_);
  XConvertSelection(display_, clipboard_, target, property_, requestor_, CurrentTime);
  XFlush(display_);
  while (!transfer_->Finished() && std::chrono::steady_clock::now() < deadline) Wait(deadline);
  transfer_->Fail();  // the time is up, if it has not finished
  std::pair result{transfer_->Now(), transfer_->Value()};
  transfer_.reset();
  return result;
}

// Whatever came before the owner's answer is about earlier owners: read before asking, so that
// an owner gone from here on is the one asked.
bool X11Watch::HasClipboardOwner() {
  if (display_ == nullptr) return false;
  Read();
  if (XGetSelectionOwner(display_, clipboard_) == None) return false;
  Read();
  return true;
}

std::optional<std::string> X11Watch::ReadClipboard(std::chrono::milliseconds limit) {
  if (!HasClipboardOwner()) return std::nullopt;
  // One owner's text is read once: the copy just looked at is the one the lookup then reads,
  // and a second request could find the owner busy with another reader.
  if (fixesEvent_ >= 0 && textOf_ == lastOwnerChange_) return text_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // UTF-8 first; an owner that only has Latin-1 text gets asked for that.
  for (Atom target : {utf8_, static_cast<Atom>(XA_STRING)}) {
    auto [state, value] = Convert(target, target, deadline);
    if (state == backends::SelectionTransfer::State::Failed) return std::nullopt;
    // An owner that answers with something else (a picture) has no text of that kind.
    if (!value) continue;
    text_ = target == XA_STRING ? backends::Utf8FromLatin1(*value) : *value;
    textOf_ = lastOwnerChange_;
    return text_;
  }
  return std::nullopt;
}

bool X11Watch::ClipboardOffers(const std::string& target, std::chrono::milliseconds limit) {
  if (!HasClipboardOwner()) return false;
  // One owner's TARGETS serve every question about it; without XFixes an owner change is not
  // seen, so each question asks anew.
  if (targetsOf_ != lastOwnerChange_ || fixesEvent_ < 0) {
    auto [state, value] = Convert(XInternAtom(display_, "TARGETS", False), XA_ATOM,
                                  std::chrono::steady_clock::now() + limit);
    // An owner that does not answer is asked once, not once for each target.
    targets_.assign(value ? value->size() / sizeof(long) : 0, None);
    if (value) std::memcpy(targets_.data(), value->data(), targets_.size() * sizeof(long));
    targetsOf_ = lastOwnerChange_;
  }
  // An atom no client has made yet is one no owner offers.
  Atom atom = XInternAtom(display_, target.c_str(), True);
  return atom != None && std::find(targets_.begin(), targets_.end(), atom) != targets_.end();
}

std::optional<std::string> X11Watch::ReadClipboardAs(const std::string& target,
                                                     std::chrono::milliseconds limit) {
  if (!HasClipboardOwner()) return std::nullopt;
  return Convert(XInternAtom(display_, target.c_str(), False), None,
                 std::chrono::steady_clock::now() + limit)
      .second;
}

}  // namespace gtkbackend
