// The 90 ms watcher: one table of tick sequences over the three rules.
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

class WatcherTest : public AppTest {
 protected:
  void Play(const Sequence& sequence) {
    ResetProcess();
    TTranslate_Dorvan& form = CreateMainForm();
    form.CheckBox1->Checked = sequence.checked;
    desktop().ClipboardText = "copied";
    int tick = 0;
    for (const Step& step : sequence.steps) {
      SCOPED_TRACE(std::string(sequence.name) + ", tick " + std::to_string(++tick));
      if (step.action == "check") form.CheckBox1->Checked = true;
      if (step.action == "uncheck") form.CheckBox1->Checked = false;
      if (step.action == "type") EditPeer().UserTypes(std::string(form.Edit1->Text) + "x");
      desktop().ReleaseAll();
      for (char key : step.keys) {
        switch (key) {
          case 'T':
            desktop().Hold(VK_CONTROL);
            break;
          case 'C':
            desktop().Hold('C');
            break;
          case 'S':
            desktop().Hold(VK_SHIFT);
            break;
          case 'A':
            desktop().Hold(VK_MENU);
            break;
          case 'E':
            desktop().Hold(VK_RETURN);
            break;
          case 't':
            desktop().Tap(VK_CONTROL);
            break;
          case 'c':
            desktop().Tap('C');
            break;
          default:
            FAIL() << "unknown key " << key;
        }
      }
      desktop().Tick();
      EXPECT_EQ(ClipboardLookups(), step.clipboardLookups);
      EXPECT_EQ(TypedLookups(), step.typedLookups);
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
  for (const Sequence& sequence : sequences) Play(sequence);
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
