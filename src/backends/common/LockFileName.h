// The file a named mutex is kept as where the one-copy rule is a lock file in a directory of
// the user's (flock(2) on Linux; Windows has named mutexes of its own).
#pragma once

#include <string>
#include <string_view>

namespace backends {

// The name with every byte outside [A-Za-z0-9._-] as %XX, then ".lock": no name can reach
// outside the directory, and two names never share a file.
std::string LockFileName(std::string_view mutexName);

}  // namespace backends
