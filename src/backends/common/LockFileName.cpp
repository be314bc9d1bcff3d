#include "backends/common/LockFileName.h"

namespace backends {

std::string LockFileName(std::string_view mutexName) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : mutexName) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out + ".lock";
}

}  // namespace backends
