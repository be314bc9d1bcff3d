#include "backends/common/KeyTaps.h"

#include <algorithm>

#include "winapi/winapi.h"

namespace backends {
namespace {

// A key let go counts as down for about two ticks at most, so that a key tapped long ago,
// while nobody asked about it, does not fire later.
constexpr auto kTapMemory = std::chrono::milliseconds(200);

bool InRange(int virtualKey) { return virtualKey > 0 && virtualKey < 256; }

}  // namespace

void KeyTaps::Pressed(int virtualKey, Clock::time_point at) {
  if (InRange(virtualKey)) pressedAt_[virtualKey] = at;
}

void KeyTaps::Released(int virtualKey, Clock::time_point at) {
  if (InRange(virtualKey)) releasedAt_[virtualKey] = at;
}

bool KeyTaps::Down(int virtualKey, bool held, Clock::time_point now) {
  if (!InRange(virtualKey)) return false;
  // A key pressed since it was last asked about was down in between: a tap. A modifier let
  // go since then was down in between too, even if it was already down when last asked: the
  // key it went with may have come only after that sample. Other keys seen down once are not
  // seen again after they are let go, so one press is one press.
  auto since = std::max(askedAt_[virtualKey], now - kTapMemory);
  askedAt_[virtualKey] = now;
  bool modifier = virtualKey == VK_CONTROL || virtualKey == VK_SHIFT || virtualKey == VK_MENU;
  return held || pressedAt_[virtualKey] > since || (modifier && releasedAt_[virtualKey] > since);
}

}  // namespace backends
