// How long a clipboard lookup waits for the copy its Ctrl+C makes (backends::kCopyWait, which
// both desktop backends wait by): the copies it must still take, and the wait it must not
// impose on a Ctrl+C that copies nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "backends/common/CopyWait.h"

namespace {

using std::chrono::milliseconds;

TEST(CopyWait, TakesTheCopiesApplicationsMakeLateAndHoldsTheWindowBriefly) {
  struct Case {
    std::string copy;
    milliseconds landsAfterKey;
    bool awaited;
  };
  const std::vector<Case> cases = {
      {"made as the key goes down", milliseconds(0), true},
      {"made a moment after the key (desktop.lookup's late copy)", milliseconds(150), true},
      {"made once a 150 ms press is let go, on a loaded machine", milliseconds(300), true},
      // The lookup waits the whole time when nothing is copied (nothing selected), and the
      // window answers nothing meanwhile: a person must not see it hang.
      {"none: the window would not answer for half a second", milliseconds(500), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.landsAfterKey < backends::kCopyWait, c.awaited)
        << c.copy << ", " << c.landsAfterKey.count() << " ms after the key; the wait is "
        << backends::kCopyWait.count() << " ms";
  }
}

}  // namespace
