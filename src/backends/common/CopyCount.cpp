#include "backends/common/CopyCount.h"

#include <set>
#include <string_view>

namespace backends {

bool KeptForms(const std::vector<std::string>& forms) {
  std::set<std::string_view> text;
  for (std::string_view form : forms) {
    // What every X owner answers besides its data.
    if (form == "TARGETS" || form == "TIMESTAMP" || form == "MULTIPLE" || form == "SAVE_TARGETS")
      continue;
    if (form == "UTF8_STRING") form = "text/plain;charset=utf-8";
    if (form == "STRING") form = "text/plain";
    text.insert(form);
  }
  return text.size() == 1 &&
         (*text.begin() == "text/plain;charset=utf-8" || *text.begin() == "text/plain");
}

bool CopyCount::Counts(const SeenCopy& copy) {
  // Nothing is known of it: it does not count, nor does it stand for the last copy. A copy
  // whose owner went away before it was read is often followed by the compositor taking over
  // the copy before it, marker dropped: that one is still the last copy.
  if (!copy.text) return false;
  bool keptAgain = copy.kept && copy.text == last_;
  last_ = copy.text;
  return !keptAgain && !copy.secret && !copy.keyed && !copy.text->empty();
}

}  // namespace backends
