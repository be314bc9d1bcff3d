#include "backends/common/ComposedEnter.h"

#include <algorithm>

namespace backends {

bool ComposedEnter::Pressed(Clock::time_point at) {
  // An Enter outside a composition is the program's; one still held back from before cannot
  // commit any more.
  holding_ = composing_;
  committed_ = false;
  since_ = at;
  return holding_;
}

void ComposedEnter::Composing(bool underWay, Clock::time_point at) {
  if (composing_ && !underWay) since_ = std::max(since_, at);
  composing_ = underWay;
}

void ComposedEnter::Changed(Clock::time_point at) {
  if (!holding_) return;
  if (Expired(at)) {
    holding_ = false;
    return;
  }
  committed_ = true;
}

bool ComposedEnter::Due(Clock::time_point now) {
  if (!holding_) return false;
  if (committed_ && !composing_) {
    holding_ = false;
    return true;
  }
  if (Expired(now)) holding_ = false;
  return false;
}

bool ComposedEnter::Expired(Clock::time_point now) const {
  return !composing_ && !committed_ && now - since_ > kCommitWait;
}

}  // namespace backends
