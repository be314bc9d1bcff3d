#include "backends/gtk/KeyWatch.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include "backends/gtk/Backend.h"
#include "winapi/winapi.h"

namespace gtkbackend {
namespace {

// How often the held keys are checked against the server's keymap (one round trip).
constexpr auto kResync = std::chrono::seconds(2);
// Without raw key events the keymap is all there is: read once per sample (the keys of one
// tick are asked within microseconds, ticks are 90 ms apart).
constexpr auto kResyncEachSample = std::chrono::milliseconds(20);

}  // namespace

KeyWatch::KeyWatch(XConnection& connection)
    : connection_(connection), display_(connection_.Xlib()) {
  if (display_ == nullptr) return;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  if (XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error) != 0 &&
      XIQueryVersion(display_, &major, &minor) == Success) {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
  } else {
    xiOpcode_ = -1;
    Say(backends::Note::NoXInput2);
  }
  MapKeys();
  SyncHeldKeys();
  XFlush(display_);
  connection_.Add(this);
}

KeyWatch::~KeyWatch() { connection_.Remove(this); }

void KeyWatch::MapKeys() {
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

bool KeyWatch::AnyKeyHeld() const {
  for (int code = 8; code < 256; ++code) {
    if (held_[code] && keyToVirtual_[code] != 0) return true;
  }
  return false;
}

bool KeyWatch::ControlHeld() const {
  for (int code = 8; code < 256; ++code) {
    if (held_[code] && keyToVirtual_[code] == VK_CONTROL) return true;
  }
  return false;
}

int KeyWatch::VirtualKeyOf(int keycode) const {
  return keycode >= 0 && keycode < 256 ? keyToVirtual_[keycode] : 0;
}

void KeyWatch::Handle(XEvent& event) {
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    MapKeys();
    return;
  }
  if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_) return;
  if (XGetEventData(display_, &event.xcookie) == 0) return;
  const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
  int virtualKey = VirtualKeyOf(raw->detail);
  bool repeat = (raw->flags & XIKeyRepeat) != 0;
  if (virtualKey == VK_RETURN && !repeat && event.xcookie.evtype == XI_RawKeyPress &&
      composedEnter_.Pressed(std::chrono::steady_clock::now())) {
    heldBackEnter_ = raw->detail;
  } else if (heldBackEnter_ != 0 && raw->detail == heldBackEnter_) {
    // The held-back Enter's repeats and release are the input method's too.
    if (event.xcookie.evtype == XI_RawKeyRelease) heldBackEnter_ = 0;
  } else if (virtualKey != 0 && !repeat && event.xcookie.evtype == XI_RawKeyPress) {
    held_[raw->detail] = true;
    taps_.Pressed(virtualKey, std::chrono::steady_clock::now());
    if (virtualKey == 'C' && ControlHeld()) {
      copyKeyOrder_ = connection_.Next();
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

void KeyWatch::Dispatched() {
  if (!keyChanged_) return;
  keyChanged_ = false;
  if (onKeyChange_) onKeyChange_();
}

void KeyWatch::SyncHeldKeys() {
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  for (int code = 0; code < 256; ++code) held_[code] = (keys[code / 8] & (1 << (code % 8))) != 0;
  if (heldBackEnter_ != 0) held_[heldBackEnter_] = false;
  lastSync_ = std::chrono::steady_clock::now();
}

bool KeyWatch::KeyDown(int virtualKey) {
  connection_.Read();
  if (display_ == nullptr || virtualKey <= 0 || virtualKey > 255) return false;
  auto now = std::chrono::steady_clock::now();
  // The raw events keep the held keys up to date; now and then the server's own keymap
  // confirms them, should an event ever have been missed.
  if (now - lastSync_ > (xiOpcode_ >= 0 ? kResync : kResyncEachSample)) SyncHeldKeys();
  if (virtualKey == VK_RETURN) HandOnComposedEnter();
  bool down = false;
  for (int code = 8; code < 256 && !down; ++code) {
    down = held_[code] && keyToVirtual_[code] == virtualKey;
  }
  return taps_.Down(virtualKey, down, now);
}

bool KeyWatch::KeysAtRest() {
  connection_.Read();
  if (display_ == nullptr || xiOpcode_ < 0) return false;
  auto now = std::chrono::steady_clock::now();
  // As in KeyDown, the server confirms a key held for long, so that a release ever missed does
  // not keep the watcher awake.
  if (AnyKeyHeld() && now - lastSync_ > kResync) SyncHeldKeys();
  return !AnyKeyHeld() && taps_.Quiet(now);
}

void KeyWatch::TapCopy() {
  auto now = std::chrono::steady_clock::now();
  taps_.Pressed(VK_CONTROL, now);
  taps_.Pressed('C', now);
  taps_.Released('C', now);
  taps_.Released(VK_CONTROL, now);
  keyChanged_ = true;
}

void KeyWatch::Composing(bool underWay) {
  composedEnter_.Composing(underWay, std::chrono::steady_clock::now());
  HandOnComposedEnter();
}

void KeyWatch::TextChanged() {
  composedEnter_.Changed(std::chrono::steady_clock::now());
  HandOnComposedEnter();
}

void KeyWatch::HandOnComposedEnter() {
  auto now = std::chrono::steady_clock::now();
  if (!composedEnter_.Due(now)) return;
  // A tap: seen by the next sample, even if the key is up by then.
  taps_.Pressed(VK_RETURN, now);
  taps_.Released(VK_RETURN, now);
  keyChanged_ = true;
}

}  // namespace gtkbackend
