// The 90 ms watcher: one table of tick sequences over the three rules.
#include "AppFixture.h"

namespace {

// One tick: the keys held during it (C, T = Ctrl, S = Shift, A = Alt, E = Enter, and a
// lower-case c for a C tapped between ticks), an action before it, and the lookups expected
// by its end.
struct Step {
  std::string keys;
  std::string action;  // "check", "uncheck", "type"
  int clipboardLookups;
  int typedLookups;
  int latch;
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
      EXPECT_EQ(HotkeyLatch, step.latch);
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
      {"Ctrl+C held for a second looks up once",
       true,
       {{"TC", "", 1, 0, 1},
        {"TC", "", 1, 0, 1},
        {"TC", "", 1, 0, 1},
        {"TC", "", 1, 0, 1},
        {"", "", 1, 0, 0}}},
      {"C pressed twice with Ctrl held looks up once, then again after release",
       true,
       {{"TC", "", 1, 0, 1},
        {"T", "", 1, 0, 1},
        {"TC", "", 1, 0, 1},
        {"", "", 1, 0, 0},
        {"TC", "", 2, 0, 1}}},
      {"the latch waits for Shift and Alt too",
       true,
       {{"TSC", "", 1, 0, 1}, {"S", "", 1, 0, 1}, {"A", "", 1, 0, 1}, {"", "", 1, 0, 0}}},
      {"Ctrl+Shift+C and Ctrl+Alt+C trigger as well",
       true,
       {{"TSC", "", 1, 0, 1}, {"", "", 1, 0, 0}, {"TAC", "", 2, 0, 1}}},
      {"C alone or Ctrl alone does nothing", true, {{"C", "", 0, 0, 0}, {"T", "", 0, 0, 0}}},
      {"a Ctrl+C tapped between ticks is seen once",
       true,
       {{"tc", "", 1, 0, 0}, {"", "", 1, 0, 0}, {"tc", "", 2, 0, 0}}},
      {"unticked, Ctrl+C does nothing", false, {{"TC", "", 0, 0, 0}, {"", "", 0, 0, 0}}},
      {"ticking takes effect at the next tick",
       false,
       {{"TC", "", 0, 0, 0}, {"TC", "check", 1, 0, 1}}},
      {"unticking while latched keeps the latch until release",
       true,
       {{"TC", "", 1, 0, 1}, {"T", "uncheck", 1, 0, 1}, {"", "", 1, 0, 0}, {"TC", "", 1, 0, 0}}},
      {"Enter after typing looks up once; again without editing does nothing",
       true,
       {{"", "type", 0, 0, 0},
        {"E", "", 0, 1, 0},
        {"E", "", 0, 1, 0},
        {"", "", 0, 1, 0},
        {"E", "", 0, 1, 0},
        {"E", "type", 0, 2, 0}}},
      {"Enter works with the box unticked", false, {{"E", "type", 0, 1, 0}}},
      {"Enter with nothing typed does nothing", true, {{"E", "", 0, 0, 0}}},
      {"a clipboard lookup that changes the text arms Enter",
       true,
       {{"TC", "", 1, 0, 1}, {"E", "", 1, 1, 0}}},
      {"all three rules in one tick", true, {{"TCE", "", 1, 1, 1}}},
  };
  for (const Sequence& sequence : sequences) Play(sequence);
}

TEST_F(WatcherTest, ButtonClickLeavesTheEnterTriggerArmed) {
  TTranslate_Dorvan& form = CreateMainForm();
  EditPeer().UserTypes("word");
  PeerOf<headless::Button>(form.Button2).UserClicks();
  EXPECT_EQ(EditChanged, 1);
  desktop().Hold(VK_RETURN);
  desktop().Tick();
  EXPECT_EQ(desktop().Navigations.size(), 2U);
  EXPECT_EQ(EditChanged, 0);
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
  EXPECT_EQ(HotkeyLatch, 1);
  EXPECT_EQ(desktop().Navigations.size(), 1U);
}
