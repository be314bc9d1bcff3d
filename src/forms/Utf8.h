// UTF-8, the program's text encoding on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace forms {

// The code point at `i`, advancing `i` past it; a byte that starts no well-formed sequence
// (overlong, surrogate, out of range, cut short) reads as U+FFFD and advances by one.
char32_t NextCodePoint(std::string_view text, std::size_t& i);

void AppendUtf8(std::string& out, char32_t cp);

// The text with every ill-formed byte replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

// UTF-8 to UTF-16; an ill-formed byte becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace forms
