#include "backends/common/CopyCount.h"

namespace backends {

bool CopyCount::Counts(const SeenCopy& copy) {
  // Nothing is known of its text: it does not count, and the copy after it is compared with
  // nothing. (A compositor taking it over can only have taken over what it read of it.)
  if (!copy.text) {
    last_.reset();
    return false;
  }
  bool again = copy.text == last_;
  last_ = copy.text;
  return !again && !copy.secret && !copy.keyed && !copy.text->empty();
}

}  // namespace backends
