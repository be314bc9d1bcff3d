#include "app/SearchTerm.h"

std::string EncodeSearchTerm(const std::string& term) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(term.size() * 3);
  for (char ch : term) {
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}
