// When a sampled key counts as down. The program samples keys every 90 ms; a press that falls
// between two samples must still be seen once, and a modifier let go just before the sample
// must still count for the key it went with. The backends feed in the presses and releases
// they observe and ask here.
#pragma once

#include <array>
#include <chrono>

namespace backends {

class KeyTaps {
 public:
  using Clock = std::chrono::steady_clock;

  // Presses that repeat while the key is held are not presses.
  void Pressed(int virtualKey, Clock::time_point at);
  void Released(int virtualKey, Clock::time_point at);

  // Down when `held` (the key is down now), or pressed since it was last asked about (within a
  // short while); a modifier (Ctrl, Shift, Alt) also when let go since then.
  bool Down(int virtualKey, bool held, Clock::time_point now);

 private:
  std::array<Clock::time_point, 256> pressedAt_{};
  std::array<Clock::time_point, 256> releasedAt_{};
  std::array<Clock::time_point, 256> askedAt_{};
};

}  // namespace backends
