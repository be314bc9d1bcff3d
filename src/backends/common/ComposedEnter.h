// Which Enter presses the watcher may see, where an input method composes text in the edit box
// (Zhuyin, Pinyin, ...). An Enter that goes down while a composition is under way is the input
// method's: it commits the composition, and the box's text changes only then. Seen at once, it
// would look up what the box held before the commit (an empty term, after a BackSpace). So it
// is held back, and handed to the watcher as a tap once the commit has entered the box: the
// committing Enter looks up the committed word, once. An Enter that commits nothing (the input
// method used it for its own list) is dropped.
#pragma once

#include <chrono>

namespace backends {

class ComposedEnter {
 public:
  using Clock = std::chrono::steady_clock;
  // An input method answers a key within milliseconds: a change this long after a composition
  // ended (or after its Enter, whichever came later) is no commit of that Enter's.
  static constexpr auto kCommitWait = std::chrono::milliseconds(300);

  // Enter went down; true when it is held back (a composition is under way).
  bool Pressed(Clock::time_point at);
  // A composition began (a non-empty preedit) or ended (none).
  void Composing(bool underWay, Clock::time_point at);
  // The box's text changed.
  void Changed(Clock::time_point at);
  // True once, when the Enter held back is due to the watcher now.
  bool Due(Clock::time_point now);

 private:
  bool Expired(Clock::time_point now) const;

  bool composing_ = false;
  bool holding_ = false;
  bool committed_ = false;
  Clock::time_point since_{};
};

}  // namespace backends
