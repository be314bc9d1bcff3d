/*
 * Turns the colour and font lines of a form description into numbers and FontSpec fields. A bad
 * value throws EReadError without a position, which the form's reader adds, while an unknown key
 * makes SetFontProperty return false so that the caller can report it.
 */
#include "forms/Colors.h"

#include <cstdlib>
#include <map>
#include <string>

#include "forms/Exceptions.h"

namespace forms {

std::uint32_t AsColor(const PropertyLine& p) {
  if (const auto* number = std::get_if<long>(&p.Val)) {
    // Checked as a long before the cast: 0xFFFFFF is accepted, 0x1000000 and -1 throw.
    if (*number < 0 || *number > 0xFFFFFF) throw EReadError("'" + p.Key + "' is not a colour");
    return static_cast<std::uint32_t>(*number);
  }
  // Red is the low byte, so clRed is 0x0000FF and clBlue 0xFF0000.
  static const std::map<std::string, std::uint32_t> named = {
      {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000},
      {"clOlive", 0x008080},      {"clNavy", 0x800000},    {"clPurple", 0x800080},
      {"clTeal", 0x808000},       {"clGray", 0x808080},    {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},        {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},      {"clBtnFace", 0xF0F0F0}, {"clWindow", 0xFFFFFF},
      {"clWindowText", 0x000000}, {"clBtnText", 0x000000},
  };
  auto it = named.find(AsIdentifier(p));
  if (it == named.end()) throw EReadError("'" + AsIdentifier(p) + "' is not a colour");
  return it->second;
}

bool SetFontProperty(FontSpec& font, const PropertyLine& p) {
  if (p.Key == "Font.Name") {
    font.Name = AsString(p);
  } else if (p.Key == "Font.Height") {
    // Negative heights are character heights, positive ones cell heights; the peers take
    // the character height.
    font.Height = std::abs(static_cast<int>(AsInteger(p)));
  } else if (p.Key == "Font.Color") {
    font.Color = AsColor(p);
  } else if (p.Key == "Font.Charset") {
    static const std::map<std::string, int> charsets = {
        {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},
        {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129}, {"GB2312_CHARSET", 134},
        {"CHINESEBIG5_CHARSET", 136},
    };
    auto it = charsets.find(AsIdentifier(p));
    // An unknown name stops the reading instead of falling back to a default character set.
    if (it == charsets.end()) throw EReadError("'" + AsIdentifier(p) + "' is not a character set");
    font.Charset = it->second;
  } else if (p.Key == "Font.Style") {
    // The set is read but not stored: the key counts as known and the font stays as it was.
    AsSet(p);
  } else {
    return false;
  }
  return true;
}

}  // namespace forms
