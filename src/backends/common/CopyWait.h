// How long a clipboard lookup waits for the copy its Ctrl+C made: the copying application often
// takes the clipboard only after the key has been seen.
#pragma once

#include <chrono>

namespace backends {

// A copy that lands this long after its Ctrl+C is still the one looked up.
inline constexpr auto kCopyWait = std::chrono::milliseconds(300);

}  // namespace backends
