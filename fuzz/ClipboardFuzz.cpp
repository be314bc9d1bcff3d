// Any sequence of what a clipboard owner may send, through the assembly of its answer (at
// once or in INCR pieces, bounded), and the answer through each backend's clipboard text path:
// UTF-8 repaired, Latin-1 converted, UTF-16 converted. Every check aborts on a fault.
#include "ClipboardFuzz.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "backends/common/SelectionTransfer.h"
#include "forms/Utf8.h"

namespace {

using backends::SelectionTransfer;

constexpr SelectionTransfer::Atom kText = 1;
constexpr SelectionTransfer::Atom kIncr = 2;
constexpr SelectionTransfer::Atom kPicture = 3;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads the input as: a limit, then steps of an opcode byte (put text, put INCR, put a picture,
// refuse or fail) and, for a put, a length byte and that many bytes.
std::optional<std::string> Assemble(std::string_view input) {
  if (input.empty()) return std::nullopt;
  std::size_t limit = static_cast<unsigned char>(input[0]) % 64;
  SelectionTransfer transfer(kText, kIncr, limit);
  // Everything put as text, in order: the answer is always a beginning of it.
  std::string sent;
  bool finished = false;
  SelectionTransfer::State outcome = SelectionTransfer::State::Waiting;
  std::optional<std::string> value;
  std::size_t i = 1;
  while (i < input.size()) {
    auto op = static_cast<unsigned char>(input[i++]) % 5;
    if (op < 3) {
      std::size_t length = i < input.size() ? static_cast<unsigned char>(input[i++]) % 32 : 0;
      std::string_view bytes = input.substr(i, length);
      i += bytes.size();
      SelectionTransfer::Atom type = op == 0 ? kText : op == 1 ? kIncr : kPicture;
      if (type == kText) sent.append(bytes);
      transfer.Received(type, bytes);
    } else if (op == 3) {
      transfer.Refused();
    } else {
      transfer.Fail();
    }
    if (finished) {
      // Once it has finished, nothing changes it.
      Check(transfer.Now() == outcome && transfer.Value() == value);
    } else if (transfer.Finished()) {
      finished = true;
      outcome = transfer.Now();
      value = transfer.Value();
    }
  }
  Check(transfer.Value().has_value() == (transfer.Now() == SelectionTransfer::State::Done));
  if (value) Check(value->size() <= limit && sent.compare(0, value->size(), *value) == 0);
  return transfer.Value();
}

void CheckTextPaths(const std::string& bytes) {
  // UTF8_STRING, and what the GTK backend hands the program.
  std::string repaired = forms::ValidUtf8(bytes);
  Check(forms::ValidUtf8(repaired) == repaired);
  // STRING: every byte comes back as the code point of its number.
  std::string latin = backends::Utf8FromLatin1(bytes);
  Check(forms::ValidUtf8(latin) == latin);
  std::size_t at = 0;
  for (char byte : bytes)
    Check(forms::NextCodePoint(latin, at) == static_cast<unsigned char>(byte));
  Check(at == latin.size());
  // CF_UNICODETEXT, as the Windows backend reads it: lone surrogates become U+FFFD, the rest
  // comes back unit for unit.
  std::u16string units;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                   (static_cast<unsigned char>(bytes[k + 1]) << 8));
  }
  std::string narrow = forms::Utf8FromUtf16(units);
  Check(forms::ValidUtf8(narrow) == narrow);
  std::u16string expected;
  for (std::size_t k = 0; k < units.size(); ++k) {
    char16_t u = units[k];
    bool high = u >= 0xD800 && u <= 0xDBFF;
    bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
      expected += u;
      expected += units[++k];
    } else {
      expected += high || low ? u'\xFFFD' : u;
    }
  }
  Check(forms::Utf16FromUtf8(narrow) == expected);
}

}  // namespace

void FuzzClipboardTransfer(std::string_view input) {
  std::optional<std::string> value = Assemble(input);
  if (value) CheckTextPaths(*value);
  // The text paths take any bytes, not only what an assembly let through.
  CheckTextPaths(std::string(input));
}
