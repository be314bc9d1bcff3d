/*
 * Turns a form's text into a tree of objects in one left-to-right pass. ParseFormDescription runs
 * a temporary Parser, whose Object method calls itself for nested blocks and ReadValue for what
 * follows an '='. The methods share one cursor, pos_, and the line count used in errors; the first
 * error throws, so no partial tree is returned. A value's spelling picks the variant's
 * alternative, and the As functions later only check which one is held, without converting.
 */
#include "forms/FormDescription.h"

#include <cctype>

#include "forms/Exceptions.h"
#include "forms/Utf8.h"

namespace forms {
namespace {

class Parser {
 public:
  Parser(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

  ObjectNode Document() {
    SkipBlank();
    ObjectNode root = Object();
    SkipBlank();
    if (!AtEnd()) Fail("text after the final 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EReadError(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  // Blanks, line ends and "//" comments.
  void SkipBlank() {
    // The only loop that steps over a line end, so line_ stays right as long as the other methods
    // stop at '\n'. A comment is skipped up to its '\n', which the next round counts.
    while (!AtEnd()) {
      char c = Peek();
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (!AtEnd() && Peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  void SkipSpaces() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r') ++pos_;
  }

  // The dot keeps a key such as Font.Name one word. The cast matters for bytes above 0x7F, since
  // isalnum is undefined for a negative char.
  static bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
  }

  std::string Word() {
    size_t start = pos_;
    while (!AtEnd() && IsWordChar(Peek())) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void EndOfLine() {
    SkipSpaces();
    // Leaves the comment or '\n' unread for SkipBlank, which counts the line.
    if (Peek() == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') return;
    if (!AtEnd() && Peek() != '\n') Fail(std::string("unexpected '") + Peek() + "'");
  }

  ObjectNode Object() {
    ObjectNode node;
    node.Line = line_;
    if (Word() != "object") Fail("expected 'object'");
    SkipSpaces();
    node.Name = Word();
    if (node.Name.empty()) Fail("expected the object's name");
    SkipSpaces();
    if (Peek() != ':') Fail("expected ':' after the object's name");
    ++pos_;
    SkipSpaces();
    node.ClassName = Word();
    if (node.ClassName.empty()) Fail("expected the object's class");
    EndOfLine();
    for (;;) {
      SkipBlank();
      if (AtEnd()) Fail("missing 'end' of object '" + node.Name + "'");
      // Word has consumed 'object' by the time it is recognised, so the cursor goes back for
      // Object to read it again; line_ needs no such step, as a word never spans lines.
      size_t mark = pos_;
      std::string word = Word();
      if (word == "end") {
        EndOfLine();
        return node;
      }
      if (word == "object") {
        pos_ = mark;
        node.Children.push_back(Object());
        continue;
      }
      if (word.empty()) Fail(std::string("unexpected '") + Peek() + "'");
      PropertyLine prop;
      prop.Key = word;
      prop.Line = line_;
      SkipSpaces();
      if (Peek() != '=') Fail("expected '=' after '" + word + "'");
      ++pos_;
      SkipSpaces();
      prop.Val = ReadValue();
      EndOfLine();
      node.Properties.push_back(std::move(prop));
    }
  }

  Value ReadValue() {
    char c = Peek();
    if (c == '\'' || c == '#') return String();
    if (c == '[') return Set();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c)) != 0) return Integer();
    std::string word = Word();
    if (word.empty()) Fail("expected a value");
    // Wrapped so that the variant tells a bare name from a quoted string.
    return Identifier{word};
  }

  long Integer() {
    size_t start = pos_;
    if (Peek() == '-') ++pos_;
    while (std::isdigit(static_cast<unsigned char>(Peek())) != 0) ++pos_;
    std::string digits(text_.substr(start, pos_ - start));
    if (digits.empty() || digits == "-") Fail("expected a number");
    if (digits.size() > 10) Fail("number out of range");
    return std::stol(digits);
  }

  // 'quoted text' with '' for a quote, joined with #code characters: 'a'#12289'b'.
  std::string String() {
    std::string out;
    for (;;) {
      if (Peek() == '\'') {
        ++pos_;
        for (;;) {
          if (AtEnd() || Peek() == '\n') Fail("unterminated string");
          char ch = text_[pos_++];
          if (ch == '\'') {
            // The quote just read ends the run unless another follows at once: 'it''s' gives it's.
            if (Peek() == '\'') {
              out += '\'';
              ++pos_;
              continue;
            }
            break;
          }
          out += ch;
        }
      } else if (Peek() == '#') {
        ++pos_;
        size_t start = pos_;
        while (std::isdigit(static_cast<unsigned char>(Peek())) != 0) ++pos_;
        // Seven digits are enough for the largest code, 1114111 (0x10FFFF), and keep stoul from
        // overflowing. Surrogates are refused below because they have no valid UTF-8 form.
        if (start == pos_ || pos_ - start > 7) Fail("expected a character code after '#'");
        unsigned long cp = std::stoul(std::string(text_.substr(start, pos_ - start)));
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          Fail("character code out of range");
        }
        AppendUtf8(out, static_cast<char32_t>(cp));
      } else {
        // Neither a quote nor '#', so the string is over and EndOfLine judges what follows: 'a'
        // 'b' with a space between fails there.
        return out;
      }
    }
  }

  IdentifierSet Set() {
    ++pos_;
    IdentifierSet items;
    SkipSpaces();
    // [] is taken here because the loop demands a member each round, which also makes [a,] an
    // error.
    if (Peek() == ']') {
      ++pos_;
      return items;
    }
    for (;;) {
      SkipSpaces();
      std::string word = Word();
      if (word.empty()) Fail("expected a set member");
      items.push_back(word);
      SkipSpaces();
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() == ']') {
        ++pos_;
        return items;
      }
      Fail("expected ',' or ']' in a set");
    }
  }

  // A view, so the caller's text must outlive the parser, which itself lasts only for the
  // ParseFormDescription call.
  std::string_view text_;
  std::string source_;
  size_t pos_ = 0;
  int line_ = 1;
};

[[noreturn]] void WrongType(const PropertyLine& p, const char* expected) {
  throw EReadError("'" + p.Key + "' needs " + expected);
}

}  // namespace

ObjectNode ParseFormDescription(std::string_view text, const std::string& source) {
  return Parser(text, source).Document();
}

long AsInteger(const PropertyLine& p) {
  if (const auto* v = std::get_if<long>(&p.Val)) return *v;
  WrongType(p, "a number");
}

std::string AsString(const PropertyLine& p) {
  if (const auto* v = std::get_if<std::string>(&p.Val)) return *v;
  WrongType(p, "a quoted text");
}

bool AsBoolean(const PropertyLine& p) {
  if (const auto* v = std::get_if<Identifier>(&p.Val)) {
    // Only the exact, unquoted words count: true or 'True' ends in the error below.
    if (v->Name == "True") return true;
    if (v->Name == "False") return false;
  }
  WrongType(p, "True or False");
}

std::string AsIdentifier(const PropertyLine& p) {
  if (const auto* v = std::get_if<Identifier>(&p.Val)) return v->Name;
  WrongType(p, "a name");
}

IdentifierSet AsSet(const PropertyLine& p) {
  if (const auto* v = std::get_if<IdentifierSet>(&p.Val)) return *v;
  WrongType(p, "a set such as [a, b]");
}

}  // namespace forms
