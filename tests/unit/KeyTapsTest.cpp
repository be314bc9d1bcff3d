// When a sampled key counts as down: the rule both desktop backends answer the key samples by.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "backends/common/KeyTaps.h"
#include "winapi/winapi.h"

namespace {

using backends::KeyTaps;
using std::chrono::milliseconds;

// Replays scripted presses, releases and samples against KeyTaps on made-up times, so no test
// sleeps or depends on the machine's speed. Play feeds a row's Events, in the order written, to
// one fresh KeyTaps, all measured from one start time. The first test compares each answer of Down
// with the row; the second plays its script without comparing, then asks Quiet at chosen moments.
// The last one pins the key codes SampledKey accepts.
struct Event {
  int at;  // ms
  enum { Press, Release, Ask } kind;
  int key;
  // Handed to Down beside the taps recorded so far. It does not settle the answer: C held at 80 ms
  // is still expected to be not down when Ctrl was let go at 5 ms.
  bool held = false;      // for Ask: down at that moment
  bool expected = false;  // for Ask
};

// Plays one event `e.at` ms after `start`; for Ask, checks the answer when `check` is set.
void Play(KeyTaps& taps, KeyTaps::Clock::time_point start, const Event& e, bool check) {
  auto at = start + milliseconds(e.at);
  if (e.kind == Event::Press) taps.Pressed(e.key, at);
  if (e.kind == Event::Release) taps.Released(e.key, at);
  if (e.kind == Event::Ask) {
    // Down is called even when its answer is not compared, because asking changes what later
    // samples find: a C tap released at 60 ms is reported at 90 ms and no longer at 180 ms.
    bool down = taps.Down(e.key, e.held, at);
    if (check) {
      EXPECT_EQ(down, e.expected) << "key " << e.key << " at " << e.at;
    }
  }
}

TEST(KeyTaps, ATapBetweenSamplesIsSeenOnceAndAModifierJustLetGoStillCounts) {
  // The order of changes can outweigh their age: C released at 40 ms, then Ctrl pressed at 150 ms,
  // gives false for C at 180 ms, although that release is only 140 ms old. Modifiers differ from
  // other keys: Ctrl seen at 10 ms and let go at 60 ms still answers true at 90 ms, while Enter
  // seen at 10 ms and let go at 50 ms answers false at 100 ms.
  const std::vector<std::pair<std::string, std::vector<Event>>> cases = {
      {"held keys are down", {{0, Event::Ask, 'C', true, true}, {90, Event::Ask, 'C', true, true}}},
      {"a tap between two samples is seen at the next one, and only then",
       {{0, Event::Ask, 'C', false, false},
        {30, Event::Press, 'C'},
        {60, Event::Release, 'C'},
        {90, Event::Ask, 'C', false, true},
        {180, Event::Ask, 'C', false, false}}},
      {"Ctrl+C tapped whole between two samples",
       {{0, Event::Ask, VK_CONTROL, false, false},
        {10, Event::Press, VK_CONTROL},
        {16, Event::Press, 'C'},
        {30, Event::Release, 'C'},
        {40, Event::Release, VK_CONTROL},
        {90, Event::Ask, VK_CONTROL, false, true},
        {90, Event::Ask, 'C', false, true}}},
      {"C typed, then Ctrl, between the same two samples is no Ctrl+C",
       {{0, Event::Ask, VK_CONTROL, false, false},
        {30, Event::Press, 'C'},
        {40, Event::Release, 'C'},
        {60, Event::Press, VK_CONTROL},
        {90, Event::Ask, VK_CONTROL, true, true},
        {90, Event::Ask, 'C', false, false}}},
      {"Ctrl let go just before the sample that sees C still counts",
       {{0, Event::Press, VK_CONTROL},
        {10, Event::Ask, VK_CONTROL, true, true},
        {40, Event::Press, 'C'},
        {60, Event::Release, VK_CONTROL},
        {90, Event::Ask, VK_CONTROL, false, true},
        {90, Event::Ask, 'C', true, true},
        {180, Event::Ask, VK_CONTROL, false, false}}},
      {"Ctrl+A let go, then C held before the next sample, is no Ctrl+C",
       {{0, Event::Press, VK_CONTROL},
        {0, Event::Ask, VK_CONTROL, true, true},
        {5, Event::Release, VK_CONTROL},
        {80, Event::Press, 'C'},
        {80, Event::Ask, VK_CONTROL, false, true},
        {80, Event::Ask, 'C', true, false}}},
      {"C held first, then Ctrl pressed and held, is Ctrl+C",
       {{0, Event::Press, 'C'},
        {40, Event::Press, VK_CONTROL},
        {90, Event::Ask, VK_CONTROL, true, true},
        {90, Event::Ask, 'C', true, true}}},
      {"Enter let go is not seen again, so one press is one press",
       {{0, Event::Press, VK_RETURN},
        {10, Event::Ask, VK_RETURN, true, true},
        {50, Event::Release, VK_RETURN},
        {100, Event::Ask, VK_RETURN, false, false}}},
      {"C typed in a word, then Ctrl a tick later, is no Ctrl+C",
       {{0, Event::Ask, VK_CONTROL, false, false},
        {30, Event::Press, 'C'},
        {40, Event::Release, 'C'},
        // Ctrl is not down, so C is not asked at this tick.
        {90, Event::Ask, VK_CONTROL, false, false},
        {150, Event::Press, VK_CONTROL},
        {180, Event::Ask, VK_CONTROL, true, true},
        {180, Event::Ask, 'C', false, false}}},
      {"a tap long before anyone asks is forgotten",
       {{0, Event::Press, 'C'}, {20, Event::Release, 'C'}, {400, Event::Ask, 'C', false, false}}},
      {"keys outside the table are never down",
       {{0, Event::Ask, 0, true, false}, {0, Event::Ask, 300, true, false}}},
  };
  for (const auto& [name, events] : cases) {
    SCOPED_TRACE(name);
    // A new object for each row, or taps remembered from one row would count in the next.
    KeyTaps taps;
    const auto start = KeyTaps::Clock::now();
    for (const Event& e : events) Play(taps, start, e, true);
  }
}

// The watcher may rest only while no sample could find a key down, and must wake for every key
// a sample reads.
TEST(KeyTaps, QuietOnlyOnceNoPressOrReleaseCanCountAtASample) {
  struct Check {
    int at;
    bool quiet;
  };
  // The memory runs 200 ms from the last change and excludes its end: C released at 20 ms still
  // counts at 219 ms and is forgotten at 220 ms. In the last row Shift's release at 300 ms moves
  // the end to 500 ms; Enter's at 150 ms alone would have given 350 ms.
  const std::vector<std::tuple<std::string, std::vector<Event>, std::vector<Check>>> cases = {
      {"nothing pressed yet", {}, {{0, true}}},
      {"a tap is remembered for the tap memory, then forgotten",
       {{0, Event::Press, 'C'}, {20, Event::Release, 'C'}},
       {{20, false}, {100, false}, {219, false}, {220, true}}},
      {"a modifier let go counts until then too, asked about meanwhile or not",
       {{0, Event::Press, VK_CONTROL},
        {10, Event::Ask, VK_CONTROL, true, true},
        {50, Event::Release, VK_CONTROL},
        {140, Event::Ask, VK_CONTROL, false, true}},
       {{140, false}, {249, false}, {250, true}}},
      {"the last of several changes counts",
       {{0, Event::Press, VK_SHIFT},
        {100, Event::Press, VK_RETURN},
        {150, Event::Release, VK_RETURN},
        {300, Event::Release, VK_SHIFT}},
       {{250, false}, {499, false}, {500, true}}},
  };
  const int sampled[] = {VK_CONTROL, VK_SHIFT, VK_MENU, VK_RETURN, 'C'};
  for (const auto& [name, events, checks] : cases) {
    SCOPED_TRACE(name);
    KeyTaps taps;
    const auto start = KeyTaps::Clock::now();
    for (const Event& e : events) Play(taps, start, e, false);
    for (const Check& check : checks) {
      auto at = start + milliseconds(check.at);
      EXPECT_EQ(taps.Quiet(at), check.quiet) << "at " << check.at;
      if (!check.quiet) continue;
      // Quiet means it: no key up now is found down by a sample now.
      KeyTaps sample = taps;
      // Asking can use up a remembered tap, so the questions go to the copy and the next check
      // finds taps unchanged.
      for (int key : sampled) EXPECT_FALSE(sample.Down(key, false, at)) << "key " << key;
    }
  }
}

// Codes must match exactly: 'C' is 0x43, while 'c' is 0x63, the virtual-key code of numpad 3.
TEST(KeyTaps, OnlyTheKeysTheWatcherReadsAreSampledKeys) {
  for (int key : {VK_CONTROL, VK_SHIFT, VK_MENU, VK_RETURN, int{'C'}}) {
    EXPECT_TRUE(backends::SampledKey(key)) << key;
  }
  // Escape and the left Ctrl's own code (0xA2) too: a backend passes the generic code.
  for (int key : {0, int{'A'}, int{'V'}, int{'c'}, 0x1B, 0xA2, 300}) {
    EXPECT_FALSE(backends::SampledKey(key)) << key;
  }
}

}  // namespace
