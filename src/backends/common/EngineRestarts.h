// Whether the page engine's web process is started again after it ended. One that ended after
// it had loaded a page was killed or crashed on that page, and a new one will do. One that ended
// before it ever finished loading died as it started, and where that happens twice in a row it
// will at every start (a broken GL driver, say): starting it again would only loop.
#pragma once

namespace backends {

class EngineRestarts {
 public:
  // The launches in a row that die before their first page, after which no more are made.
  static constexpr int kFailedLaunchesLimit = 2;

  // The web process now running finished loading a page.
  void Loaded() { loadedSinceLaunch_ = true; }

  // The web process ended; true when a new one may be started.
  bool Ended();

  // No new web process is to be started any more.
  bool GaveUp() const { return failedInARow_ >= kFailedLaunchesLimit; }

 private:
  bool loadedSinceLaunch_ = false;
  int failedInARow_ = 0;
};

}  // namespace backends
