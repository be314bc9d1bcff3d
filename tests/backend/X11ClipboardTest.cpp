// Other applications' copies on a real X server: owners that answer at once, in INCR pieces,
// late or never, a copy marked secret, and a copy that lands after its Ctrl+C.
// Before X11's headers, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "TextCompare.h"
#include "XOwner.h"
#include "backends/common/CopyCount.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/X11Clipboard.h"
#include "backends/gtk/XConnection.h"
#include "winapi/winapi.h"

namespace {

using backendtest::XOwner;
using gtkbackend::KeyWatch;
using gtkbackend::X11Clipboard;
using gtkbackend::XConnection;
using namespace std::chrono_literals;

// What a flush or a reply has read into Xlib's queue leaves the socket quiet: a wait that only
// watched the socket slept to its deadline with the event already here (an INCR owner's next
// piece: a megabyte's copy failed after 5 s, under load).
TEST(XConnection, AnEventAlreadyInXlibsQueueEndsTheWaitAtOnce) {
  XConnection& connection = XConnection::Get();
  Display* display = connection.Xlib();
  ASSERT_NE(display, nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  XChangeProperty(display, window, XInternAtom(display, "VELLUMI_TEST_QUEUED", False), XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>("x"), 1);
  // The round trip's reply comes after the property's event, which it reads into the queue.
  XSync(display, False);
  ASSERT_GT(XQLength(display), 0);
  auto start = std::chrono::steady_clock::now();
  connection.Wait(start + 2s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(XQLength(display), 0);
  XDestroyWindow(display, window);
  XFlush(display);
}

TEST(X11Clipboard, ReadsEachOwnersTextAndTargets) {
  X11Clipboard clipboard = X11Clipboard::ReadingOnly();
  {
    XOwner owner({"蘋果", {{backends::kSecretMarker, "secret"}}});
    EXPECT_EQ(clipboard.ReadText(900ms), "蘋果");
    EXPECT_TRUE(clipboard.Offers(backends::kSecretMarker, 900ms));
    EXPECT_EQ(clipboard.Read(backends::kSecretMarker, 900ms), "secret");
    EXPECT_FALSE(clipboard.Offers("image/png", 900ms));
  }
  // The next owner is asked anew: its targets, not the last owner's.
  XOwner plain({"plain"});
  EXPECT_EQ(clipboard.ReadText(900ms), "plain");
  EXPECT_FALSE(clipboard.Offers(backends::kSecretMarker, 900ms));
  // Asked once for its text and once for its targets, whatever was asked how often.
  EXPECT_EQ(clipboard.ReadText(900ms), "plain");
  EXPECT_EQ(plain.Requests(), 2);
}

TEST(X11Clipboard, AMegabyteComesWholeInIncrPieces) {
  X11Clipboard clipboard = X11Clipboard::ReadingOnly();
  std::string text(1 << 20, 'x');
  text.back() = 'y';
  XOwner owner({text, {}, XOwner::Way::Answers, std::size_t{64} << 10});
  std::optional<std::string> read = clipboard.ReadText(5s);
  EXPECT_PRED_FORMAT2(testtext::SameText, read, text);
}

TEST(X11Clipboard, AnOwnerThatAnswersTooLateGivesNothingAndTheNextOneWorks) {
  X11Clipboard clipboard = X11Clipboard::ReadingOnly();
  {
    // It answers, but well after the limit: the reader must have given up by then.
    XOwner late({"too late", {}, XOwner::Way::Late, 0, 3s});
    EXPECT_EQ(clipboard.ReadText(300ms), std::nullopt);
  }
  XOwner next({"after"});
  EXPECT_EQ(clipboard.ReadText(900ms), "after");
}

TEST(X11Clipboard, AnOwnerThatVanishesEndsTheWaitAtOnce) {
  X11Clipboard clipboard = X11Clipboard::ReadingOnly();
  XOwner owner({"gone", {}, XOwner::Way::Vanishes});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(clipboard.ReadText(30s), std::nullopt);
  // The owner's going is the answer: waiting out the 30 s limit would be the fault (a bound
  // this wide means "waited for the deadline", not "a slow machine").
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(X11Clipboard, ACopyThatLandsAfterItsCtrlCIsTheOneRead) {
  X11Clipboard clipboard = X11Clipboard::ReadingOnly();
  auto stale = std::make_unique<XOwner>(XOwner::Copy{"stale"});
  backendtest::TypeKeys(XConnection::Get().Xlib(), "+t+c-c-t");
  // The watcher's sample finds the Ctrl+C, then waits for its copy.
  ASSERT_TRUE(KeyWatch::Get().KeyDown('C'));
  // The copying application is this late to take the clipboard.
  std::unique_ptr<XOwner> late;
  std::thread copier([&late] {
    std::this_thread::sleep_for(150ms);
    late = std::make_unique<XOwner>(XOwner::Copy{"late word"});
  });
  clipboard.WaitForCopy(5s);
  std::optional<std::string> text = clipboard.ReadText(900ms);
  copier.join();
  EXPECT_EQ(text, "late word");
}

// Runs the main loop's turn in which the connection's clients do their work.
void RunMainLoop() {
  XConnection::Get().Read();
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

// Until every key is up and no tap is recent enough to count.
void WaitForRest() {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!KeyWatch::Get().KeysAtRest() && std::chrono::steady_clock::now() < deadline) {
    XConnection::Get().Wait(std::chrono::steady_clock::now() + 20ms);
  }
}

TEST(X11Clipboard, CountingCopiesTapsCtrlCForAnUnmarkedCopyOnly) {
  X11Clipboard clipboard = X11Clipboard::CountingCopies();
  struct Case {
    const char* text;
    bool marked;
    bool tapped;
  };
  for (const Case& c : {Case{"marked", true, false}, Case{"plain", false, true},
                        Case{"plain", false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(std::string(c.text) + (c.marked ? " (marked)" : ""));
    WaitForRest();
    XOwner owner(
        {c.text, c.marked ? std::map<std::string, std::string>{{backends::kSecretMarker, "secret"}}
                          : std::map<std::string, std::string>{}});
    // The owner change seen, the copy is looked at in the main loop's turn.
    XSync(XConnection::Get().Xlib(), False);
    XConnection::Get().Read();
    ASSERT_TRUE(clipboard.Due());
    RunMainLoop();
    EXPECT_FALSE(clipboard.Due());
    EXPECT_EQ(KeyWatch::Get().KeyDown('C'), c.tapped);
  }
}

}  // namespace
