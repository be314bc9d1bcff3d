// How long a clipboard lookup waits for the copy its Ctrl+C made: the copying application often
// takes the clipboard only after the key has been seen.
#pragma once

#include <chrono>

namespace backends {

// A copy that lands this long after its Ctrl+C is still the one looked up: the lookup starts as
// the key goes down, and an application may copy only once the keys are let go, later still on
// a loaded machine.
inline constexpr auto kCopyWait = std::chrono::milliseconds(400);

}  // namespace backends
