#include "backends/common/CopyCount.h"

namespace backends {

bool CopyCount::Counts(const SeenCopy& copy) {
  // Nothing is known of it: it does not count, nor does it stand for the last copy. A copy
  // whose owner went away before it was read is often followed by the compositor taking over
  // the copy before it, marker dropped: that one is still the last copy.
  if (!copy.text) return false;
  bool again = copy.text == last_;
  last_ = copy.text;
  return !again && !copy.secret && !copy.keyed && !copy.text->empty();
}

}  // namespace backends
