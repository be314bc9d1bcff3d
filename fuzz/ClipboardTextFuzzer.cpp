// Any bytes a clipboard may hold, through the clipboard text path (well-formed UTF-8, cut at
// the first NUL as the text format is) and the search-term encoder: the value of p is only
// unreserved characters and %XX, and decoding it gives back the text exactly. The same bytes
// also drive the assembly of a clipboard owner's answer (ClipboardFuzz.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ClipboardFuzz.h"
#include "app/SearchTerm.h"
#include "browser/Ole.h"
#include "forms/Utf8.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string copied(reinterpret_cast<const char*>(data), size);
  std::string text = forms::ValidUtf8(copied);
  text = text.substr(0, text.find('\0'));
  if (forms::ValidUtf8(text) != text) std::abort();  // the repair is complete

  std::string encoded = EncodeSearchTerm(text);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (Unreserved(encoded[i])) {
      decoded += encoded[i];
      continue;
    }
    if (encoded[i] != '%' || i + 2 >= encoded.size()) std::abort();
    int high = HexValue(encoded[i + 1]);
    int low = HexValue(encoded[i + 2]);
    if (high < 0 || low < 0) std::abort();
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (decoded != text) std::abort();

  // The URL as the pane takes it: every character survives the trip to UTF-16.
  ole::WideString wide(text);
  if (forms::Utf8FromUtf16(wide.Text()) != text) std::abort();

  FuzzClipboardTransfer(copied);
  return 0;
}
