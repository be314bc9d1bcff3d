/*
 * Makes a lock's file name: "a b" becomes "a%20b.lock".
 */
#include "backends/common/LockFileName.h"

#include "forms/PercentEncoding.h"

namespace backends {

std::string LockFileName(std::string_view mutexName) {
  return forms::PercentEncode(mutexName, "._-") + ".lock";
}

}  // namespace backends
