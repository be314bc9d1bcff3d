// The 90 ms watcher: one table of tick sequences over the three rules, played on a keyboard
// that is only sampled and on one whose changes are seen, where the watcher also runs at each
// change and rests while the keys are.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"

namespace {

// One tick: the keys held during it (C, T = Ctrl, S = Shift, A = Alt, E = Enter, and
// lower-case c and t for a C or a Ctrl tapped between ticks), an action before it, and the
// lookups made by its end, counted from the start.
struct Step {
  std::string keys;
  std::string action;  // "check", "uncheck", "type"
  int clipboardLookups;
  int typedLookups;
};

struct Sequence {
  const char* name;
  bool checked;
  std::vector<Step> steps;
};

}  // namespace

int KeyOf(char key) {
  switch (key) {
    case 'T':
    case 't':
      return VK_CONTROL;
    case 'C':
    case 'c':
      return 'C';
    case 'S':
      return VK_SHIFT;
    case 'A':
      return VK_MENU;
    case 'E':
      return VK_RETURN;
    default:
      ADD_FAILURE() << "unknown key " << key;
      return 0;
  }
}

bool IsModifier(int key) { return key == VK_CONTROL || key == VK_SHIFT || key == VK_MENU; }

class WatcherTest : public AppTest {
 protected:
  void Play(const Sequence& sequence, bool changesSeen) {
    ResetProcess();
    TTranslate_Dorvan& form = CreateMainForm();
    desktop().KeyChangesSeen = changesSeen;
    form.CheckBox1->Checked = sequence.checked;
    desktop().ClipboardText = "copied";
    std::string held;
    int tick = 0;
    for (const Step& step : sequence.steps) {
      SCOPED_TRACE(std::string(sequence.name) + (changesSeen ? ", changes seen" : ", sampled") +
                   ", tick " + std::to_string(++tick));
      if (step.action == "check") form.CheckBox1->Checked = true;
      if (step.action == "uncheck") form.CheckBox1->Checked = false;
      if (step.action == "type") EditPeer().UserTypes(std::string(form.Edit1->Text) + "x");
      if (changesSeen) {
        Change(held, step.keys);
      } else {
        desktop().ReleaseAll();
        for (char key : step.keys) {
          if (std::islower(static_cast<unsigned char>(key)) != 0) {
            desktop().Tap(KeyOf(key));
          } else {
            desktop().Hold(KeyOf(key));
          }
        }
      }
      desktop().Tick();
      // Where changes are not seen the ticks are all there is: they never rest.
      if (!changesSeen) {
        EXPECT_TRUE(desktop().Timers.All().at(0)->Running);
      }
      EXPECT_EQ(ClipboardLookups(), step.clipboardLookups);
      EXPECT_EQ(TypedLookups(), step.typedLookups);
    }
  }

  // From the keys held at one tick to the next as a person's hands go: C and Enter let go
  // first, then the new keys down, the taps down and up, and the modifiers no longer held let
  // go last, so that a modifier held on across two ticks is never all up in between.
  static void Change(std::string& held, const std::string& next) {
    auto up = [&](bool modifiers) {
      for (char key : held) {
        if (next.find(key) == std::string::npos && IsModifier(KeyOf(key)) == modifiers) {
          desktop().Lift(KeyOf(key));
        }
      }
    };
    up(false);
    std::string taps;
    for (char key : next) {
      if (std::islower(static_cast<unsigned char>(key)) != 0) {
        taps += key;
      } else if (held.find(key) == std::string::npos) {
        desktop().Press(KeyOf(key));
      }
    }
    for (char key : taps) desktop().Press(KeyOf(key));
    for (auto key = taps.rbegin(); key != taps.rend(); ++key) desktop().Lift(KeyOf(*key));
    up(true);
    held.clear();
    for (char key : next) {
      if (std::islower(static_cast<unsigned char>(key)) == 0) held += key;
    }
  }

  static int ClipboardLookups() {
    return static_cast<int>(
        std::count(desktop().Calls.begin(), desktop().Calls.end(), "OpenClipboard"));
  }
  static int TypedLookups() {
    return static_cast<int>(
               std::count(desktop().Calls.begin(), desktop().Calls.end(), "Navigate")) -
           ClipboardLookups();
  }
};

TEST_F(WatcherTest, TheRulesOverSequencesOfTicks) {
  const std::vector<Sequence> sequences = {
      {"Ctrl+C held for a second looks up once, and again only once let go",
       true,
       {{"TC", "", 1, 0},
        {"TC", "", 1, 0},
        {"TC", "", 1, 0},
        {"TC", "", 1, 0},
        {"", "", 1, 0},
        {"TC", "", 2, 0}}},
      {"C pressed twice with Ctrl held looks up once, then again after release",
       true,
       {{"TC", "", 1, 0}, {"T", "", 1, 0}, {"TC", "", 1, 0}, {"", "", 1, 0}, {"TC", "", 2, 0}}},
      {"while Shift or Alt is still held after Ctrl+C, Ctrl+C again looks up nothing",
       true,
       {{"TSC", "", 1, 0},
        {"S", "", 1, 0},
        {"TSC", "", 1, 0},
        {"A", "", 1, 0},
        {"TAC", "", 1, 0},
        {"", "", 1, 0},
        {"TC", "", 2, 0}}},
      {"Ctrl+Shift+C and Ctrl+Alt+C trigger as well",
       true,
       {{"TSC", "", 1, 0}, {"", "", 1, 0}, {"TAC", "", 2, 0}}},
      {"C alone or Ctrl alone does nothing", true, {{"C", "", 0, 0}, {"T", "", 0, 0}}},
      {"a Ctrl+C tapped between ticks is seen once",
       true,
       {{"tc", "", 1, 0}, {"", "", 1, 0}, {"tc", "", 2, 0}}},
      {"unticked, Ctrl+C does nothing", false, {{"TC", "", 0, 0}, {"", "", 0, 0}}},
      {"ticking takes effect at the next tick", false, {{"TC", "", 0, 0}, {"TC", "check", 1, 0}}},
      {"unticked and ticked again while Ctrl+C is held, no second lookup until let go",
       true,
       {{"TC", "", 1, 0},
        {"TC", "uncheck", 1, 0},
        {"TC", "check", 1, 0},
        {"", "", 1, 0},
        {"TC", "", 2, 0}}},
      {"unticked, a Ctrl+C once let go looks up nothing",
       true,
       {{"TC", "", 1, 0}, {"T", "uncheck", 1, 0}, {"", "", 1, 0}, {"TC", "", 1, 0}}},
      {"Enter after typing looks up once; again without editing does nothing",
       true,
       {{"", "type", 0, 0},
        {"E", "", 0, 1},
        {"E", "", 0, 1},
        {"", "", 0, 1},
        {"E", "", 0, 1},
        {"E", "type", 0, 2}}},
      {"Enter works with the box unticked", false, {{"E", "type", 0, 1}}},
      {"Enter with nothing typed does nothing", true, {{"E", "", 0, 0}}},
      {"a clipboard lookup that changes the text arms Enter",
       true,
       {{"TC", "", 1, 0}, {"E", "", 1, 1}}},
      {"all three rules in one tick",
       true,
       {{"TCE", "", 1, 1}, {"TCE", "", 1, 1}, {"", "", 1, 1}, {"TC", "", 2, 1}}},
  };
  for (bool changesSeen : {false, true}) {
    for (const Sequence& sequence : sequences) Play(sequence, changesSeen);
  }
}

TEST_F(WatcherTest, ButtonClickLeavesTheEnterTriggerArmed) {
  TTranslate_Dorvan& form = CreateMainForm();
  EditPeer().UserTypes("word");
  PeerOf<headless::Button>(form.Button2).UserClicks();
  desktop().Hold(VK_RETURN);
  desktop().Tick();
  EXPECT_EQ(desktop().Navigations.size(), 2U);
  // Enter looked the word up; held on, it does not again.
  desktop().Tick();
  EXPECT_EQ(desktop().Navigations.size(), 2U);
}

TEST_F(WatcherTest, TicksDueWhileALookupWaitsRunAfterItOnce) {
  TTranslate_Dorvan& form = CreateMainForm();
  form.CheckBox1->Checked = true;
  desktop().ClipboardText = "slow";
  int nested = 0;
  desktop().WhileReadingClipboard = [&] {
    // The clipboard owner is slow: the platform keeps delivering timer ticks meanwhile.
    ++nested;
    desktop().Tick();
    desktop().Tick();
  };
  desktop().Hold(VK_CONTROL);
  desktop().Hold('C');
  desktop().Tick();
  EXPECT_EQ(nested, 1);  // no lookup ran inside the lookup
  // The ticks that waited ran after it and found Ctrl+C already looked up.
  EXPECT_EQ(desktop().Navigations.size(), 1U);
  desktop().WhileReadingClipboard = nullptr;
  desktop().ReleaseAll();
  desktop().Tick();
  desktop().Hold(VK_CONTROL);
  desktop().Hold('C');
  desktop().Tick();
  EXPECT_EQ(desktop().Navigations.size(), 2U);
}

TEST_F(WatcherTest, RestsOnceATickFindsTheKeysAtRestAndWakesAtTheNextChange) {
  TTranslate_Dorvan& form = CreateMainForm();
  form.CheckBox1->Checked = true;
  desktop().ClipboardText = "copied";
  desktop().KeyChangesSeen = true;
  const headless::Timer& timer = *desktop().Timers.All().at(0);
  desktop().Press(VK_CONTROL);
  desktop().Press('C');
  EXPECT_EQ(desktop().Navigations.size(), 1U);
  desktop().Lift('C');
  desktop().Lift(VK_CONTROL);
  // Ctrl just let go still counts at the sample its change ran: the latch holds, and so do the
  // ticks, until one finds every key up and lets the latch go.
  EXPECT_EQ(HotkeyLatch, 1);
  EXPECT_TRUE(timer.Running);
  desktop().Tick();
  EXPECT_EQ(HotkeyLatch, 0);
  EXPECT_FALSE(timer.Running);
  desktop().Press('A');
  EXPECT_FALSE(timer.Running);
  desktop().Press(VK_CONTROL);
  EXPECT_TRUE(timer.Running);
  desktop().Press('C');
  EXPECT_EQ(desktop().Navigations.size(), 2U);
}

// Resting is the key watcher's alone: another timer keeps its interval while the keys rest,
// and a key change does not tick it.
TEST_F(WatcherTest, ASecondTimerKeepsTickingWhileTheWatcherRests) {
  CreateMainForm();
  desktop().KeyChangesSeen = true;
  const headless::Timer& watcher = *desktop().Timers.All().at(0);
  TTimer other(nullptr);
  other.Interval = 50;
  int ticks = 0;
  other.OnTimer = [&](TObject* /*sender*/) { ++ticks; };
  other.Loaded();
  const headless::Timer& peer = *desktop().Timers.All().back();
  desktop().Tick();
  EXPECT_FALSE(watcher.Running);
  for (int tick = 2; tick <= 4; ++tick) {
    desktop().Tick();
    EXPECT_TRUE(peer.Running);
    EXPECT_EQ(peer.Interval, 50U);
    EXPECT_EQ(ticks, tick);
  }
  desktop().Press(VK_CONTROL);
  EXPECT_TRUE(watcher.Running);
  EXPECT_EQ(ticks, 4);
}

TEST_F(WatcherTest, KeyChangesDuringALookupRunTheWatcherAfterItOnce) {
  TTranslate_Dorvan& form = CreateMainForm();
  form.CheckBox1->Checked = true;
  desktop().ClipboardText = "slow";
  desktop().KeyChangesSeen = true;
  int reads = 0;
  desktop().WhileReadingClipboard = [&] {
    // The clipboard owner is slow, and the user copies again meanwhile.
    ++reads;
    desktop().Lift('C');
    desktop().Lift(VK_CONTROL);
    desktop().Press(VK_CONTROL);
    desktop().Press('C');
  };
  desktop().Press(VK_CONTROL);
  desktop().Press('C');
  EXPECT_EQ(reads, 1);  // no lookup ran inside the lookup
  EXPECT_EQ(desktop().Navigations.size(), 1U);
  desktop().WhileReadingClipboard = nullptr;
  desktop().Lift('C');
  desktop().Lift(VK_CONTROL);
  desktop().Tick();
  desktop().Press(VK_CONTROL);
  desktop().Press('C');
  EXPECT_EQ(desktop().Navigations.size(), 2U);
}

// The framework's timer alone: what ticks it, and that a tick raised while its handler runs
// comes after it.
TEST_F(WatcherTest, EachChangeOfASampledKeyTicksOnceAndNoOtherKeyDoes) {
  TTimer timer(nullptr);
  timer.KeyDriven = true;
  int ticks = 0;
  timer.OnTimer = [&](TObject* /*sender*/) { ++ticks; };
  timer.Loaded();
  TTimer disabled(nullptr);
  int disabledTicks = 0;
  disabled.Enabled = false;
  disabled.OnTimer = [&](TObject* /*sender*/) { ++disabledTicks; };
  disabled.Loaded();
  desktop().KeyChangesSeen = true;
  struct Change {
    const char* what;
    std::function<void()> act;
    int ticks;
  };
  const std::vector<Change> changes = {
      {"Ctrl down", [] { desktop().Press(VK_CONTROL); }, 1},
      {"Ctrl held on", [] { desktop().Press(VK_CONTROL); }, 1},
      {"C down", [] { desktop().Press('C'); }, 2},
      {"A down and up",
       [] {
         desktop().Press('A');
         desktop().Lift('A');
       },
       2},
      {"C up", [] { desktop().Lift('C'); }, 3},
      {"Ctrl up", [] { desktop().Lift(VK_CONTROL); }, 4},
      {"Shift, Alt and Enter down",
       [] {
         for (int key : {VK_SHIFT, VK_MENU, VK_RETURN}) desktop().Press(key);
       },
       7},
      {"a tick", [] { desktop().Tick(); }, 8},
      {"Shift, Alt and Enter up",
       [] {
         for (int key : {VK_SHIFT, VK_MENU, VK_RETURN}) desktop().Lift(key);
       },
       11},
      {"changes no longer seen: Enter down and up",
       [] {
         desktop().KeyChangesSeen = false;
         desktop().Press(VK_RETURN);
         desktop().Lift(VK_RETURN);
       },
       11},
  };
  for (const Change& change : changes) {
    change.act();
    EXPECT_EQ(ticks, change.ticks) << change.what;
  }
  EXPECT_EQ(disabledTicks, 0);
}

TEST_F(WatcherTest, KeyChangesWhileTheHandlerRunsTickOnceAfterIt) {
  TTimer timer(nullptr);
  timer.KeyDriven = true;
  int ticks = 0;
  int depth = 0;
  int deepest = 0;
  timer.OnTimer = [&](TObject* /*sender*/) {
    ++ticks;
    deepest = std::max(deepest, ++depth);
    if (ticks == 1) {
      // A wait inside the handler, during which keys change and a tick falls due.
      desktop().Lift(VK_CONTROL);
      desktop().Press(VK_RETURN);
      desktop().Tick();
      desktop().Lift(VK_RETURN);
    }
    --depth;
  };
  timer.Loaded();
  desktop().KeyChangesSeen = true;
  desktop().Hold(VK_CONTROL);
  desktop().Press('C');
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(deepest, 1);
}
