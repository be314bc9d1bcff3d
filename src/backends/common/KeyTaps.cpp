#include "backends/common/KeyTaps.h"

#include <algorithm>

#include "winapi/winapi.h"

namespace backends {
namespace {

// A key let go counts as down for about two ticks at most, so that a key tapped long ago,
// while nobody asked about it, does not fire later.
constexpr auto kTapMemory = std::chrono::milliseconds(200);
// The keys of one tick are asked within microseconds; ticks are 90 ms apart.
constexpr auto kOneSample = std::chrono::milliseconds(20);

bool InRange(int virtualKey) { return virtualKey > 0 && virtualKey < 256; }

std::uint8_t ModifierBit(int virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
      return 1;
    case VK_CONTROL:
      return 2;
    case VK_MENU:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool SampledKey(int virtualKey) {
  switch (virtualKey) {
    case VK_CONTROL:
    case VK_SHIFT:
    case VK_MENU:
    case VK_RETURN:
    case 'C':
      return true;
    default:
      return false;
  }
}

void KeyTaps::Pressed(int virtualKey, Clock::time_point at) {
  if (!InRange(virtualKey)) return;
  lastChange_ = std::max(lastChange_, at);
  pressedAt_[virtualKey] = at;
  modifiersAtPress_[virtualKey] = heldModifiers_;
  heldModifiers_ |= ModifierBit(virtualKey);
}

void KeyTaps::Released(int virtualKey, Clock::time_point at) {
  if (!InRange(virtualKey)) return;
  lastChange_ = std::max(lastChange_, at);
  releasedAt_[virtualKey] = at;
  heldModifiers_ &= static_cast<std::uint8_t>(~ModifierBit(virtualKey));
}

bool KeyTaps::Down(int virtualKey, bool held, Clock::time_point now) {
  if (!InRange(virtualKey)) return false;
  if (now - sampleAt_ > kOneSample) {
    previousSampleAt_ = sampleAt_;
    sampleAt_ = now;
    sampleModifiers_ = 0;
    sampleLetGo_ = 0;
  }
  // A key pressed since the last sample was down in between: a tap. The windows of two samples
  // do not overlap, so one press counts at one sample at most, and only at the sample that
  // follows it, asked about or not there.
  auto since = std::max(previousSampleAt_, now - kTapMemory);
  bool pressed = pressedAt_[virtualKey] > since;
  if (std::uint8_t bit = ModifierBit(virtualKey); bit != 0) {
    // A modifier let go since then was down in between too, even if it was already down at
    // that sample: the key it went with may have come only after it.
    bool down = held || pressed || releasedAt_[virtualKey] > since;
    if (down) sampleModifiers_ |= bit;
    if (down && !held) sampleLetGo_ |= bit;
    return down;
  }
  // A key held now goes with a modifier that is already up only if it was pressed while that
  // modifier was down: Ctrl+A let go, then C typed before the next sample, is no Ctrl+C.
  if (held) return (modifiersAtPress_[virtualKey] & sampleLetGo_) == sampleLetGo_;
  // A tap goes with the modifiers found down only if they were down when it was pressed: C
  // typed at the end of a word, then Ctrl for Ctrl+A, is no Ctrl+C.
  return pressed && (modifiersAtPress_[virtualKey] & sampleModifiers_) == sampleModifiers_;
}

// Down counts a press or release only when it is later than now - kTapMemory.
bool KeyTaps::Quiet(Clock::time_point now) const { return lastChange_ <= now - kTapMemory; }

}  // namespace backends
