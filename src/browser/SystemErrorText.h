// The system's own text for a result code, when it has one. On Windows the system is asked;
// elsewhere the program keeps the texts Windows gives for the codes its calls can end in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace browser {

std::optional<std::string> SystemErrorText(std::int32_t code);

}  // namespace browser
