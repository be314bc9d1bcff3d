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

// The program's second connection, its key watcher and a clipboard reader on them, fresh for
// each test.
class X11ClipboardTest : public testing::Test {
 protected:
  XConnection connection_;
  KeyWatch keys_{connection_};
};

// What a flush or a reply has read into Xlib's queue leaves the socket quiet: a wait that only
// watched the socket slept to its deadline with the event already here (an INCR owner's next
// piece: a megabyte's copy failed after 5 s, under load).
TEST(XConnection, AnEventAlreadyInXlibsQueueEndsTheWaitAtOnce) {
  XConnection connection;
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

TEST_F(X11ClipboardTest, ReadsEachOwnersTextAndTargets) {
  X11Clipboard clipboard(connection_, keys_, X11Clipboard::Copies::Read);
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

TEST_F(X11ClipboardTest, AMegabyteComesWholeInIncrPieces) {
  X11Clipboard clipboard(connection_, keys_, X11Clipboard::Copies::Read);
  std::string text(1 << 20, 'x');
  text.back() = 'y';
  XOwner owner({text, {}, XOwner::Way::Answers, std::size_t{64} << 10});
  std::optional<std::string> read = clipboard.ReadText(5s);
  EXPECT_PRED_FORMAT2(testtext::SameText, read, text);
}

TEST_F(X11ClipboardTest, AnOwnerThatAnswersTooLateGivesNothingAndTheNextOneWorks) {
  X11Clipboard clipboard(connection_, keys_, X11Clipboard::Copies::Read);
  {
    // It answers, but well after the limit: the reader must have given up by then.
    XOwner late({"too late", {}, XOwner::Way::Late, 0, 3s});
    EXPECT_EQ(clipboard.ReadText(300ms), std::nullopt);
  }
  XOwner next({"after"});
  EXPECT_EQ(clipboard.ReadText(900ms), "after");
}

TEST_F(X11ClipboardTest, AnOwnerThatVanishesEndsTheWaitAtOnce) {
  X11Clipboard clipboard(connection_, keys_, X11Clipboard::Copies::Read);
  XOwner owner({"gone", {}, XOwner::Way::Vanishes});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(clipboard.ReadText(30s), std::nullopt);
  // The owner's going is the answer: waiting out the 30 s limit would be the fault (a bound
  // this wide means "waited for the deadline", not "a slow machine").
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(X11ClipboardTest, ACopyThatLandsAfterItsCtrlCIsTheOneRead) {
  X11Clipboard clipboard(connection_, keys_, X11Clipboard::Copies::Read);
  auto stale = std::make_unique<XOwner>(XOwner::Copy{"stale"});
  backendtest::TypeKeys(connection_.Xlib(), "+t+c-c-t");
  // The watcher's sample finds the Ctrl+C, then waits for its copy.
  ASSERT_TRUE(keys_.KeyDown('C'));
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
void RunMainLoop(XConnection& connection) {
  connection.Read();
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

TEST_F(X11ClipboardTest, CountingCopiesTapsCtrlCForAnUnmarkedCopyOnly) {
  X11Clipboard clipboard(connection_, keys_, X11Clipboard::Copies::Counted);
  int tapped = 0;
  keys_.SetOnKeyChange([&tapped] { ++tapped; });
  struct Case {
    const char* text;
    bool marked;
    bool tapped;
  };
  // One after another, as the program sees them: the last copy's text again is no new copy.
  for (const Case& c : {Case{"marked", true, false}, Case{"plain", false, true},
                        Case{"plain", false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(std::string(c.text) + (c.marked ? " (marked)" : ""));
    XOwner owner(
        {c.text, c.marked ? std::map<std::string, std::string>{{backends::kSecretMarker, "secret"}}
                          : std::map<std::string, std::string>{}});
    // The owner change seen, the copy is looked at in the main loop's turn, and a Ctrl+C
    // tapped is raised in the next.
    XSync(connection_.Xlib(), False);
    connection_.Read();
    ASSERT_TRUE(clipboard.Due());
    int before = tapped;
    RunMainLoop(connection_);
    EXPECT_FALSE(clipboard.Due());
    EXPECT_EQ(tapped - before, c.tapped ? 1 : 0);
    if (c.tapped) {
      EXPECT_TRUE(keys_.KeyDown('C'));
    }
  }
}

}  // namespace
