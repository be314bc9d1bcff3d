// When a sampled key counts as down. The program samples keys every 90 ms, and at once when one
// of them changes; a press that falls between two samples must still be seen once, and a
// modifier let go just before the sample must still count for the key it went with. The
// backends feed in the presses and releases they observe and ask here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace backends {

// The keys the program samples (Ctrl, Shift, Alt, Enter, C): a change of any other key cannot
// change what a sample finds, so only these are raised as key changes.
bool SampledKey(int virtualKey);

class KeyTaps {
 public:
  using Clock = std::chrono::steady_clock;

  // Presses that repeat while the key is held are not presses.
  void Pressed(int virtualKey, Clock::time_point at);
  void Released(int virtualKey, Clock::time_point at);

  // Down when `held` (the key is down now), or pressed since the sample before this one
  // (within a short while); a modifier (Ctrl, Shift, Alt) also when let go since then. A key
  // pressed in between counts along with the modifiers this sample has found down only if they
  // were down when it was pressed, and so does a key held now along with a modifier found down
  // only because it was let go. Asks that come close together make one sample.
  bool Down(int virtualKey, bool held, Clock::time_point now);

  // True when no press or release is recent enough to count at a sample taken now or later:
  // with no key held either, every Down answers false until the next press.
  bool Quiet(Clock::time_point now) const;

 private:
  std::array<Clock::time_point, 256> pressedAt_{};
  std::array<Clock::time_point, 256> releasedAt_{};
  // The modifiers held when each key was last pressed, as bits.
  std::array<std::uint8_t, 256> modifiersAtPress_{};
  std::uint8_t heldModifiers_ = 0;
  std::uint8_t sampleModifiers_ = 0;
  // Of those, the ones found down only because they were let go since the sample before.
  std::uint8_t sampleLetGo_ = 0;
  Clock::time_point sampleAt_{};
  Clock::time_point previousSampleAt_{};
  Clock::time_point lastChange_{};
};

}  // namespace backends
