// Every key of every application as XInput2 raw events, typed through the server's XTEST
// keyboard and sampled as the 90 ms watcher samples them.

// Before X11's headers, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "XOwner.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/XConnection.h"
#include "winapi/winapi.h"

namespace {

using gtkbackend::KeyWatch;
using gtkbackend::XConnection;

// A connection and a watcher of the test's own, as the program has one of each: made after the
// last test's keys went up, they know nothing of them.
class KeyWatchTest : public testing::Test {
 protected:
  XConnection connection_;
  KeyWatch keys_{connection_};
};

struct Sequence {
  const char* name;
  const char* keys;  // as backendtest::TypeKeys takes them
  // What the next sample finds down, and whether it was a Ctrl+C.
  bool control;
  bool c;
  bool copyKey;
};

const Sequence kSequences[] = {
    // Between two samples, all of it: the sample still sees it once.
    {"ctrl_c_tapped_between_samples", "+t+c-c-t", true, true, true},
    {"c_alone_is_no_copy", "+c-c", false, true, false},
    // Ctrl let go before C went down: both seen, but not together.
    {"ctrl_before_c_is_no_copy", "+t-t+c-c", true, false, false},
    {"enter_tapped", "+e-e", false, false, false},
    // A key the watcher does not sample changes nothing it reports.
    {"other_key", "+a-a", false, false, false},
};

// A failure names its case, not its bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class KeyWatchSequences : public KeyWatchTest, public testing::WithParamInterface<Sequence> {};

TEST_P(KeyWatchSequences, OneSampleAfterTheKeys) {
  const Sequence& sequence = GetParam();
  backendtest::TypeKeys(connection_.Xlib(), sequence.keys);
  EXPECT_EQ(keys_.KeyDown(VK_CONTROL), sequence.control);
  EXPECT_EQ(keys_.KeyDown('C'), sequence.c);
  EXPECT_EQ(keys_.KeyDown(VK_RETURN), std::string(sequence.keys) == "+e-e");
  EXPECT_EQ(keys_.CopyKeyOrder() > 0, sequence.copyKey);
}

INSTANTIATE_TEST_SUITE_P(Raw, KeyWatchSequences, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyWatchTest, AHeldKeyIsDownAtEverySampleAndKeepsTheKeysAwake) {
  ASSERT_TRUE(keys_.KeysAtRest());
  backendtest::TypeKeys(connection_.Xlib(), "+t");
  EXPECT_TRUE(keys_.KeyDown(VK_CONTROL));
  EXPECT_FALSE(keys_.KeysAtRest());
  // Held past the taps' memory, it is still down, and still no rest.
  auto past = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < past) connection_.Wait(past);
  EXPECT_TRUE(keys_.KeyDown(VK_CONTROL));
  EXPECT_FALSE(keys_.KeysAtRest());
  backendtest::TypeKeys(connection_.Xlib(), "-t");
  // Let go, it is a tap until the taps' memory has passed; then up, and at rest.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!keys_.KeysAtRest()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the keys never came to rest";
    connection_.Wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(keys_.KeyDown(VK_CONTROL));
}

TEST_F(KeyWatchTest, AKeyChangeIsRaisedOnceTheEventsAreRead) {
  int raised = 0;
  keys_.SetOnKeyChange([&raised] { ++raised; });
  backendtest::TypeKeys(connection_.Xlib(), "+a-a");
  connection_.Read();
  EXPECT_FALSE(keys_.Due()) << "a key the watcher does not sample raised a change";
  backendtest::TypeKeys(connection_.Xlib(), "+e-e");
  connection_.Read();
  ASSERT_TRUE(keys_.Due());
  keys_.Dispatched();
  EXPECT_EQ(raised, 1);
}

}  // namespace
