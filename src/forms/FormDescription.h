// The stored form description: a text of nested "object Name: TClass ... end" blocks with
// "Key = value" lines, read when a form is created. Errors name the line.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace forms {

struct Identifier {
  std::string Name;
  bool operator==(const Identifier&) const = default;
};
using IdentifierSet = std::vector<std::string>;

// An integer, a string, an identifier (True, clTeal, bsSingle, a handler name) or a set.
using Value = std::variant<long, std::string, Identifier, IdentifierSet>;

struct PropertyLine {
  std::string Key;
  Value Val;
  int Line = 0;
};

struct ObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<PropertyLine> Properties;
  std::vector<ObjectNode> Children;
};

// Throws EReadError("<source>:<line>: <what>") on a malformed description.
ObjectNode ParseFormDescription(std::string_view text, const std::string& source);

// Readers for property values; each throws EReadError when the type is wrong (the loader adds
// the line).
long AsInteger(const PropertyLine& p);
std::string AsString(const PropertyLine& p);
bool AsBoolean(const PropertyLine& p);
std::string AsIdentifier(const PropertyLine& p);
IdentifierSet AsSet(const PropertyLine& p);

}  // namespace forms
