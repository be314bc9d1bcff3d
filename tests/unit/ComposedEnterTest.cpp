// An Enter that an input method takes is handed on only once its commit has entered the box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/common/ComposedEnter.h"

namespace {

using backends::ComposedEnter;
using namespace std::chrono_literals;

// Steps, each at a time in ms: P press, C+ composition under way, C- composition ended,
// T the text changed, ? ask whether the Enter is due (expecting the given answer).
struct Step {
  int at;
  std::string what;
  bool due = false;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(ComposedEnter, IsHeldBackUntilTheCommitHasEnteredTheBoxThenDueOnce) {
  const std::vector<Case> cases = {
      {"plain Enter: not held", {{0, "P", false}, {1, "?", false}}},
      {"commit, then the preedit goes",
       {{0, "C+"},
        {100, "P", true},
        {105, "?", false},
        {110, "T"},
        {111, "?", false},
        {112, "C-"},
        {113, "?", true},
        {114, "?", false}}},
      {"the preedit goes, then the commit",
       {{0, "C+"},
        {100, "P", true},
        {110, "C-"},
        {111, "?", false},
        {112, "T"},
        {113, "?", true},
        {200, "?", false}}},
      {"an Enter the input method keeps (its list): dropped",
       {{0, "C+"},
        {100, "P", true},
        {400, "?", false},
        {500, "C-"},
        {900, "?", false},
        {901, "T"},
        {902, "?", false}}},
      {"composition ended, no commit: a later change is no commit",
       {{0, "C+"}, {100, "P", true}, {110, "C-"}, {500, "T"}, {501, "?", false}}},
      {"a plain Enter after a held one drops it",
       {{0, "C+"},
        {100, "P", true},
        {110, "C-"},
        {150, "P", false},
        {160, "T"},
        {161, "?", false}}},
      {"a slow commit within the wait still counts",
       {{0, "C+"}, {100, "P", true}, {120, "C-"}, {400, "T"}, {401, "?", true}}},
  };
  for (const Case& c : cases) {
    ComposedEnter enter;
    const auto zero = ComposedEnter::Clock::time_point{} + 1h;
    for (const Step& step : c.steps) {
      auto at = zero + std::chrono::milliseconds(step.at);
      if (step.what == "P") {
        EXPECT_EQ(enter.Pressed(at), step.due) << c.name << " at " << step.at;
      } else if (step.what == "C+" || step.what == "C-") {
        enter.Composing(step.what == "C+", at);
      } else if (step.what == "T") {
        enter.Changed(at);
      } else {
        EXPECT_EQ(enter.Due(at), step.due) << c.name << " at " << step.at;
      }
    }
  }
}

}  // namespace
