// Files embedded in the program at build time (the form descriptions, the icon).
#pragma once

#include <string_view>

namespace forms {

// The resource's bytes; empty when the program has no resource of that name.
std::string_view FindResource(std::string_view name);

}  // namespace forms
