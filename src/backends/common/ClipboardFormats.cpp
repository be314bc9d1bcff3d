/*
 * Numbers each name by its position in names_, which only grows, so a number once given keeps its
 * meaning.
 */
#include "backends/common/ClipboardFormats.h"

#include <algorithm>

namespace backends {
namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;

}  // namespace

UINT ClipboardFormats::Register(std::string_view name) {
  if (name.empty()) return 0;
  auto known = std::find(names_.begin(), names_.end(), name);
  if (known == names_.end()) known = names_.insert(names_.end(), std::string(name));
  // The third distinct name gets 0xC000 + 2 = 0xC002.
  return kFirstRegisteredFormat + static_cast<UINT>(known - names_.begin());
}

// The pointer is into names_: a Register that adds a name may invalidate it.
const std::string* ClipboardFormats::Name(UINT format) const {
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= names_.size()) {
    return nullptr;
  }
  return &names_[format - kFirstRegisteredFormat];
}

}  // namespace backends
