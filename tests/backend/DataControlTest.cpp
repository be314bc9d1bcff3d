// The compositor's clipboard through data-control on a real (headless) sway: a copy made by
// wl-copy, a source that goes away while it is read, a copy marked secret.
// Before X11's headers, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TextCompare.h"
#include "backends/common/CopyCount.h"
#include "backends/gtk/DataControl.h"
#include "backends/gtk/DataControlClipboard.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/XConnection.h"
#include "winapi/winapi.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

extern char** environ;

namespace {

using gtkbackend::DataControl;
using namespace std::chrono_literals;

// The main loop's turn, in which a new content is raised.
void RunMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

constexpr const char* kText = "text/plain;charset=utf-8";

// Until `done`, reading the compositor's events and running the main loop's turns; "hung"
// rather than "slow" after 10 s.
template <class Done>
void WaitFor(DataControl& control, const char* what, Done done) {
  auto deadline = DataControl::Clock::now() + 10s;
  while (!done()) {
    ASSERT_LT(DataControl::Clock::now(), deadline) << "no " << what;
    auto now = DataControl::Clock::now();
    control.WaitForSelection(now, std::min(deadline, now + 50ms));
    RunMainLoop();
  }
}

// Until the clipboard is empty, as each test leaves it once its source has gone.
void WaitForEmpty(DataControl& control) {
  WaitFor(control, "empty clipboard", [&] { return !control.Offers(kText); });
}

// A data-control connection of the test's own, as the program has one.
class DataControlTest : public testing::Test {
 protected:
  void SetUp() override {
    control_ = DataControl::Connect();
    ASSERT_NE(control_, nullptr) << "no data-control in WAYLAND_DISPLAY";
  }

  std::unique_ptr<DataControl> control_;
};

// wl-copy as the Wayland application copying, until the test ends.
class WlCopy {
 public:
  explicit WlCopy(const std::string& text) {
    std::vector<const char*> argv{"wl-copy", "--foreground", "--", text.c_str(), nullptr};
    if (posix_spawnp(&pid_, "wl-copy", nullptr, nullptr, const_cast<char**>(argv.data()),
                     environ) != 0) {
      throw std::runtime_error("wl-copy did not start");
    }
  }
  ~WlCopy() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  WlCopy(const WlCopy&) = delete;
  WlCopy& operator=(const WlCopy&) = delete;
  WlCopy(WlCopy&&) = delete;
  WlCopy& operator=(WlCopy&&) = delete;

 private:
  pid_t pid_ = -1;
};

// A client of the compositor that puts a content of `types` on the clipboard through a
// data-control source of its own, and serves it from a thread; with `vanishes`, it sends the
// first half and goes, as an application quitting in the middle of a paste.
class Source {
 public:
  Source(std::string text, const std::vector<std::string>& types, bool vanishes = false)
      : text_(std::move(text)), vanishes_(vanishes) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no compositor for the source");
    wl_registry* registry = wl_display_get_registry(display_);
    static const wl_registry_listener globals{
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t /*version*/) {
          auto* self = static_cast<Source*>(data);
          if (std::strcmp(interface, "wl_seat") == 0 && self->seat_ == nullptr) {
            self->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
          }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &globals, this);
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (manager_ == nullptr || seat_ == nullptr) throw std::runtime_error("no data-control");
    source_ = zwlr_data_control_manager_v1_create_data_source(manager_);
    for (const std::string& type : types) zwlr_data_control_source_v1_offer(source_, type.c_str());
    static const zwlr_data_control_source_v1_listener listener{
        [](void* data, zwlr_data_control_source_v1* /*source*/, const char* type, std::int32_t fd) {
          static_cast<Source*>(data)->Send(type, fd);
        },
        [](void* data, zwlr_data_control_source_v1* /*source*/) {
          static_cast<Source*>(data)->Gone();
        }};
    zwlr_data_control_source_v1_add_listener(source_, &listener, this);
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_set_selection(device_, source_);
    wl_display_roundtrip(display_);
    stop_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Source() {
    std::uint64_t one = 1;
    if (write(stop_, &one, sizeof one) != sizeof one) std::terminate();
    thread_.join();
    close(stop_);
    Gone();
    if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
    zwlr_data_control_manager_v1_destroy(manager_);
    wl_seat_destroy(seat_);
    wl_display_disconnect(display_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  Source(Source&&) = delete;
  Source& operator=(Source&&) = delete;

 private:
  void Serve() {
    while (true) {
      wl_display_flush(display_);
      std::vector<pollfd> fds{{stop_, POLLIN, 0}, {wl_display_get_fd(display_), POLLIN, 0}};
      poll(fds.data(), fds.size(), -1);
      if ((fds[0].revents & POLLIN) != 0) return;
      if (wl_display_dispatch(display_) < 0) return;
    }
  }

  void Send(const char* type, int fd) {
    std::string_view sent = text_;
    if (std::strcmp(type, backends::kSecretMarker) == 0) sent = "secret-marker-value";
    if (vanishes_) sent = sent.substr(0, sent.size() / 2);
    if (write(fd, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) std::terminate();
    if (vanishes_) {
      // Gone, and the compositor has said so to every device, before the reader sees the end
      // of what was sent.
      Gone();
      wl_display_roundtrip(display_);
    }
    close(fd);
  }

  void Gone() {
    if (source_ != nullptr) zwlr_data_control_source_v1_destroy(source_);
    source_ = nullptr;
  }

  std::string text_;
  bool vanishes_;
  wl_display* display_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  zwlr_data_control_source_v1* source_ = nullptr;
  int stop_ = -1;
  std::thread thread_;
};

TEST_F(DataControlTest, ACopyInAWaylandApplicationIsSeenAndRead) {
  DataControl& control = *control_;
  int raised = 0;
  control.OnSelection = [&raised] { ++raised; };
  for (const char* text : {"蘋果", "R&D #1"}) {
    SCOPED_TRACE(text);
    int before = raised;
    {
      WlCopy copy(text);
      WaitFor(control, "copy raised", [&] { return raised > before && control.Offers(kText); });
      EXPECT_EQ(control.ReceiveText(DataControl::Clock::now() + 900ms), text);
    }
    WaitForEmpty(control);
    // Emptied, the clipboard raises nothing: no copy was made.
    EXPECT_EQ(raised, before + 1);
  }
}

TEST_F(DataControlTest, ASourceThatGoesAwayWhileReadGivesNothing) {
  DataControl& control = *control_;
  {
    Source source(std::string(std::size_t{200} << 10, 'x'), {kText}, true);
    WaitFor(control, "copy", [&] { return control.Offers(kText); });
    // Half of it came, then the end: no text, not the half.
    EXPECT_PRED_FORMAT2(testtext::SameText, control.ReceiveText(DataControl::Clock::now() + 5s),
                        std::nullopt);
  }
  WaitForEmpty(control);
}

TEST_F(DataControlTest, AMarkedOfferIsSeenAndReadAsItsOwnType) {
  DataControl& control = *control_;
  {
    Source source("hunter2", {kText, backends::kSecretMarker});
    WaitFor(control, "copy", [&] { return control.Offers(kText); });
    EXPECT_TRUE(control.Offers(backends::kSecretMarker));
    EXPECT_FALSE(control.Offers("image/png"));
    EXPECT_EQ(control.Receive(backends::kSecretMarker, DataControl::Clock::now() + 900ms),
              "secret-marker-value");
    EXPECT_EQ(control.ReceiveText(DataControl::Clock::now() + 900ms), "hunter2");
  }
  WaitForEmpty(control);
}

TEST_F(DataControlTest, AnUnmarkedCopyIsATappedCtrlCAndAMarkedOneIsNot) {
  DataControl& control = *control_;
  gtkbackend::XConnection connection;
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> copy;
    bool counted;
  };
  const Case cases[] = {
      {"marked",
       [] {
         return std::make_shared<Source>("hunter2",
                                         std::vector<std::string>{kText, backends::kSecretMarker});
       },
       false},
      {"plain", [] { return std::make_shared<WlCopy>("word"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The program's key watcher and reader, fresh: no tap of another case's is in them.
    gtkbackend::KeyWatch keys(connection);
    gtkbackend::DataControlClipboard clipboard(control, connection, keys);
    {
      std::shared_ptr<void> copy = c.copy();
      WaitFor(control, "copy", [&] { return control.Offers(kText); });
      EXPECT_EQ(keys.KeyDown('C'), c.counted);
    }
    WaitForEmpty(control);
  }
}

}  // namespace
