#include "backends/gtk/SandboxProbe.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "backends/gtk/Waits.h"

namespace gtkbackend {

namespace {

// Far beyond the few milliseconds a run takes; a run that has not ended by then has not been
// refused, and the engine is left to try.
constexpr auto kRunLimit = std::chrono::seconds(5);

// The engine uses no bubblewrap of its own when the user turned its sandbox off, or inside
// Flatpak, whose own sandbox it asks for instead.
bool EngineUsesBubblewrap() {
  return g_strcmp0(g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"), "1") != 0 &&
         !g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "bubblewrap failed" : line;
}

}  // namespace

SandboxProbe::SandboxProbe() {
  if (!EngineUsesBubblewrap()) {
    done_ = true;
    return;
  }
  // The namespaces the engine's web process is given, over a read-only view of the system.
  const char* argv[] = {"bwrap",
                        "--die-with-parent",
                        "--unshare-pid",
                        "--unshare-uts",
                        "--unshare-net",
                        "--unshare-ipc",
                        "--ro-bind",
                        "/",
                        "/",
                        "--dev",
                        "/dev",
                        "--proc",
                        "/proc",
                        "--tmpfs",
                        "/tmp",
                        "--",
                        "true",
                        nullptr};
  g_autoptr(GError) error = nullptr;
  // Descriptors left open, so that GLib can use posix_spawn: 0.4 ms of the window's thread
  // instead of 6 for a fork of it (what the run inherits lives a few milliseconds).
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES |
                                        G_SPAWN_LEAVE_DESCRIPTORS_OPEN);
  if (g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr,
                               &pid_, nullptr, nullptr, &errors_, &error) == FALSE) {
    // No bubblewrap at all: the engine could not start its processes either.
    done_ = true;
    refused_ = true;
    reason_ = error->message;
    pid_ = -1;
  }
}

SandboxProbe::~SandboxProbe() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (errors_ >= 0) close(errors_);
}

bool SandboxProbe::Refused() {
  if (!done_) Finish();
  return refused_;
}

void SandboxProbe::Finish() {
  done_ = true;
  auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  std::string said;
  std::array<char, 512> buffer{};
  bool ended = false;
  while (PollUntil(errors_, deadline)) {
    ssize_t got = read(errors_, buffer.data(), buffer.size());
    if (got <= 0) {
      ended = true;
      break;
    }
    said.append(buffer.data(), static_cast<std::size_t>(got));
  }
  if (!ended) return;  // still running: not refused; the destructor ends it
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return;
  pid_ = -1;
  refused_ = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  if (refused_) reason_ = FirstLine(said);
}

}  // namespace gtkbackend
