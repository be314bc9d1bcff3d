// The two ways the backend waits with a deadline: on a file alone, so that nothing else of the
// program runs meanwhile, or running the toolkit's loop, in which the program's own events wait
// their turn (the framework queues them).
#pragma once

#include <chrono>
#include <functional>

namespace gtkbackend {

// Until `fd` is readable or the deadline passes; true when readable.
bool PollUntil(int fd, std::chrono::steady_clock::time_point deadline);

// Runs the toolkit's loop until `done` or until `limit` has passed; true when done.
bool IterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace gtkbackend
