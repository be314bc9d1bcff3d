/*
 * Escapes a text byte by byte, so a multi-byte UTF-8 character becomes several %XX groups.
 */
#include "forms/PercentEncoding.h"

namespace forms {

std::string PercentEncode(std::string_view bytes, std::string_view kept) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Unsigned, so that a byte above 0x7F cannot give a negative index: 0xE3 yields 'E' and '3'.
    auto c = static_cast<unsigned char>(ch);
    bool stays = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 (c != 0 && kept.find(ch) != std::string_view::npos);
    if (stays) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace forms
