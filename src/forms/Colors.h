// Colours and fonts as the form description names them.
#pragma once

#include <cstdint>

#include "forms/FormDescription.h"
#include "forms/Peers.h"

namespace forms {

// A colour name (clTeal, clBtnFace, ...) or a number, as 0x00BBGGRR; system colours resolve to
// their standard values.
std::uint32_t AsColor(const PropertyLine& p);

// Font.Name, Font.Height, Font.Color, Font.Charset, Font.Style. False for any other key.
bool SetFontProperty(FontSpec& font, const PropertyLine& p);

}  // namespace forms
