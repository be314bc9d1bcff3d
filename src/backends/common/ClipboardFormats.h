// Registered clipboard formats where no Windows numbers them (the GTK backend and the headless
// double): the same name always gets the same number, from 0xC000 up as on Windows, and a
// number stands for the name it was given for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "winapi/winapi.h"

namespace backends {

class ClipboardFormats {
 public:
  // 0 for an empty name, as RegisterClipboardFormat fails for one.
  UINT Register(std::string_view name);
  // The name a registered format was given for; nothing for any other number.
  const std::string* Name(UINT format) const;

 private:
  std::vector<std::string> names_;
};

}  // namespace backends
