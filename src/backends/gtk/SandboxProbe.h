// Whether the page engine's sandbox can start here. WebKit runs its processes in bubblewrap,
// which needs unprivileged user namespaces; where the system refuses them (a hardened kernel,
// Ubuntu's AppArmor rule since 24.04, some containers) the engine (WebKitGTK 2.50) aborts the
// whole program as it launches its first process. So the pane asks first, with one short bubblewrap
// run of the same kind, started as the pane is made and read when the engine is due: a few
// milliseconds of another process, which the window never waits for.
#pragma once

#include <sys/types.h>

#include <string>

namespace gtkbackend {

class SandboxProbe {
 public:
  // Starts the run and returns at once.
  SandboxProbe();
  SandboxProbe(const SandboxProbe&) = delete;
  SandboxProbe& operator=(const SandboxProbe&) = delete;
  SandboxProbe(SandboxProbe&&) = delete;
  SandboxProbe& operator=(SandboxProbe&&) = delete;
  // A run still going is ended and reaped.
  ~SandboxProbe();

  // Whether the system refused the sandbox; waits for the run's end if it has not come yet.
  bool Refused();
  // Bubblewrap's own words on why, once refused.
  const std::string& Reason() const { return reason_; }

 private:
  void Finish();

  pid_t pid_ = -1;
  int errors_ = -1;  // the run's stderr
  bool done_ = false;
  bool refused_ = false;
  std::string reason_;
};

}  // namespace gtkbackend
