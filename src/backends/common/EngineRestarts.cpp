/*
 * Counts consecutive launches that ended without loading a page; reaching the limit is final.
 */
#include "backends/common/EngineRestarts.h"

namespace backends {

bool EngineRestarts::Ended() {
  if (GaveUp()) return false;
  failedInARow_ = loadedSinceLaunch_ ? 0 : failedInARow_ + 1;
  loadedSinceLaunch_ = false;
  return !GaveUp();
}

}  // namespace backends
