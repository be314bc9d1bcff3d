// When the pane starts its page engine's web process again after it ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/common/EngineRestarts.h"

namespace {

using backends::EngineRestarts;

// Each history is a sequence of 'L' (a page loaded in the process running) and 'E' (the
// process ended); `restarts` holds the answer of each 'E' in order.
TEST(EngineRestarts, OnlyTwoLaunchesInARowThatNeverLoadEndTheRestarts) {
  struct Case {
    std::string history;
    std::vector<bool> restarts;
    bool gaveUp;
  };
  const std::vector<Case> cases = {
      {"", {}, false},
      // Killed on a page, once or many times: always replaced.
      {"LE", {true}, false},
      {"LELELE", {true, true, true}, false},
      // Dies as it starts: once is a chance, twice is every time.
      {"E", {true}, false},
      {"EE", {true, false}, true},
      {"LEE", {true, true}, false},
      {"LEEE", {true, true, false}, true},
      // A launch that loads in between starts the count again.
      {"ELE", {true, true}, false},
      {"ELEEE", {true, true, true, false}, true},
      // Several pages in one process are one launch that loaded.
      {"LLLEE", {true, true}, false},
  };
  for (const Case& c : cases) {
    EngineRestarts restarts;
    std::vector<bool> answers;
    for (char event : c.history) {
      if (event == 'L') {
        restarts.Loaded();
      } else {
        answers.push_back(restarts.Ended());
      }
    }
    EXPECT_EQ(answers, c.restarts) << c.history;
    EXPECT_EQ(restarts.GaveUp(), c.gaveUp) << c.history;
  }
}

TEST(EngineRestarts, OnceGivenUpStaysGivenUp) {
  EngineRestarts restarts;
  restarts.Ended();
  restarts.Ended();
  restarts.Loaded();  // nothing can load without a process; said anyway, it changes nothing
  EXPECT_FALSE(restarts.Ended());
  EXPECT_TRUE(restarts.GaveUp());
}

}  // namespace
