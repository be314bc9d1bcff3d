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

// Until every key is up and no tap is recent enough to count, so that one case's keys are not
// the next one's; "hung" rather than "slow" after that.
void WaitForRest() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!KeyWatch::Get().KeysAtRest()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the keys never came to rest";
    XConnection::Get().Wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
}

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

class KeyWatchSequences : public testing::TestWithParam<Sequence> {};

TEST_P(KeyWatchSequences, OneSampleAfterTheKeys) {
  const Sequence& sequence = GetParam();
  KeyWatch& keys = KeyWatch::Get();
  WaitForRest();
  std::uint64_t copyBefore = keys.CopyKeyOrder();
  backendtest::TypeKeys(XConnection::Get().Xlib(), sequence.keys);
  EXPECT_EQ(keys.KeyDown(VK_CONTROL), sequence.control);
  EXPECT_EQ(keys.KeyDown('C'), sequence.c);
  EXPECT_EQ(keys.KeyDown(VK_RETURN), std::string(sequence.keys) == "+e-e");
  EXPECT_EQ(keys.CopyKeyOrder() > copyBefore, sequence.copyKey);
}

INSTANTIATE_TEST_SUITE_P(Raw, KeyWatchSequences, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyWatch, AHeldKeyIsDownAtEverySampleAndKeepsTheKeysAwake) {
  KeyWatch& keys = KeyWatch::Get();
  WaitForRest();
  backendtest::TypeKeys(XConnection::Get().Xlib(), "+t");
  EXPECT_TRUE(keys.KeyDown(VK_CONTROL));
  EXPECT_FALSE(keys.KeysAtRest());
  // Held past the taps' memory, it is still down, and still no rest.
  auto past = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < past) XConnection::Get().Wait(past);
  EXPECT_TRUE(keys.KeyDown(VK_CONTROL));
  EXPECT_FALSE(keys.KeysAtRest());
  backendtest::TypeKeys(XConnection::Get().Xlib(), "-t");
  WaitForRest();
  EXPECT_FALSE(keys.KeyDown(VK_CONTROL));
}

TEST(KeyWatch, AKeyChangeIsRaisedOnceTheEventsAreRead) {
  KeyWatch& keys = KeyWatch::Get();
  WaitForRest();
  keys.Dispatched();  // what earlier cases left unraised
  int raised = 0;
  keys.SetOnKeyChange([&raised] { ++raised; });
  backendtest::TypeKeys(XConnection::Get().Xlib(), "+a-a");
  XConnection::Get().Read();
  EXPECT_FALSE(keys.Due()) << "a key the watcher does not sample raised a change";
  backendtest::TypeKeys(XConnection::Get().Xlib(), "+e-e");
  XConnection::Get().Read();
  ASSERT_TRUE(keys.Due());
  keys.Dispatched();
  EXPECT_EQ(raised, 1);
  keys.SetOnKeyChange(nullptr);
}

}  // namespace
