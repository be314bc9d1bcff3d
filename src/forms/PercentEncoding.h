// Percent-encoding (RFC 3986's %XX), for a text that must pass whole through a format with
// characters of its own: a URL's query, a file name.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// ASCII letters, digits and the characters of `kept` stay; every other byte becomes %XX
// (upper-case hex).
std::string PercentEncode(std::string_view bytes, std::string_view kept);

}  // namespace forms
