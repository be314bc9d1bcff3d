// The tray icon component: its hint, minimise-to-tray and restore on the configured action, and
// the mouse events every backend raises for it.
#include <sstream>

#include "AppFixture.h"
#include "backends/common/TrayClicks.h"

TEST(TrayIconHint, KeepsHintsShorterThan64CharactersAndCutsLongerOnesToWholeCharacters) {
  const std::string ascii63(63, 'a');
  EXPECT_EQ(TTrayIcon::FitHint("Vellumi v1.0"), "Vellumi v1.0");
  EXPECT_EQ(TTrayIcon::FitHint(ascii63), ascii63);
  EXPECT_EQ(TTrayIcon::FitHint(ascii63 + "b"), ascii63);
  EXPECT_EQ(TTrayIcon::FitHint(std::string(200, 'z')), std::string(63, 'z'));
  std::string chinese;
  for (int i = 0; i < 70; ++i) chinese += "字";
  std::string fitted = TTrayIcon::FitHint(chinese);
  EXPECT_EQ(fitted.size(), 63U * 3);  // 63 characters of three bytes, none split
}

class TrayTest : public AppTest {};

TEST_F(TrayTest, IconIsAddedWithTheHintAndMinimiseHidesTheWindow) {
  CreateMainForm();
  EXPECT_TRUE(desktop().TrayShown);
  EXPECT_EQ(desktop().TrayHint, "Vellumi v1.0");
  desktop().Minimize();
  EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Hidden);
}

TEST_F(TrayTest, OnlyADoubleClickOfAnyButtonRestoresAndNothingOpensAMenu) {
  CreateMainForm();
  for (int button : {1, 2, 3}) {
    SCOPED_TRACE(button);
    desktop().Minimize();
    desktop().TrayClick(button);
    desktop().TrayPress(button);
    desktop().TrayRelease(button);
    EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Hidden);
    desktop().TrayDoubleClick(button);
    EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Normal);
    EXPECT_TRUE(desktop().MainWindowActive);
  }
  EXPECT_TRUE(desktop().Boxes.empty());
}

// What each setting restores on, from the user's gestures as the backends report them: a form
// that restores on a single click works on every backend, not only on one.
TEST_F(TrayTest, EachRestoreSettingAnswersTheSameGesturesOnEveryBackend) {
  using Gesture = void (*)();
  const std::vector<std::pair<const char*, Gesture>> gestures = {
      {"left click", [] { desktop().TrayClick(1); }},
      {"right click", [] { desktop().TrayClick(3); }},
      {"left double-click", [] { desktop().TrayDoubleClick(1); }},
      {"right double-click", [] { desktop().TrayDoubleClick(3); }},
      {"left press, let go elsewhere", [] { desktop().TrayPress(1); }},
      {"a D-Bus host's activation", [] { desktop().TrayActivate(); }},
  };
  // Restored or not, per gesture above.
  const std::vector<std::pair<TTrayMouseAction, std::vector<bool>>> settings = {
      {TTrayMouseAction::imNone, {false, false, false, false, false, false}},
      // The first click of a double-click is a click.
      {TTrayMouseAction::imClick, {true, true, true, true, false, true}},
      {TTrayMouseAction::imDoubleClick, {false, false, true, true, false, true}},
      {TTrayMouseAction::imLeftClickUp, {true, false, true, false, false, true}},
      {TTrayMouseAction::imLeftDoubleClick, {false, false, true, false, false, true}},
  };
  for (const auto& [setting, restores] : settings) {
    ResetProcess();
    CreateMainForm().TrayIcon1->RestoreOn = setting;
    for (std::size_t i = 0; i < gestures.size(); ++i) {
      SCOPED_TRACE(std::string(gestures[i].first) + ", setting " +
                   std::to_string(static_cast<int>(setting)));
      desktop().Minimize();
      gestures[i].second();
      EXPECT_EQ(desktop().MainWindowState() == headless::WindowState::Normal, restores[i]);
    }
  }
}

// A window hidden in the notification area is never left behind an icon no one shows: it is
// hidden only while a host shows the icon, and comes back, without the focus, when it goes.
TEST_F(TrayTest, TheWindowHidesOnlyBehindAShownIconAndComesBackWhenTheIconGoes) {
  using headless::WindowState;
  CreateMainForm();
  desktop().Minimize();
  ASSERT_EQ(desktop().MainWindowState(), WindowState::Hidden);
  desktop().MainWindowActive = false;
  desktop().TrayHostChanged(false);
  EXPECT_EQ(desktop().MainWindowState(), WindowState::Normal);
  EXPECT_FALSE(desktop().MainWindowActive) << "the focus was taken from the user's application";
  // No host now: a minimise leaves an ordinary minimised window, which the icon's coming and
  // going leave alone.
  desktop().Minimize();
  EXPECT_EQ(desktop().MainWindowState(), WindowState::Minimized);
  desktop().TrayHostChanged(false);
  EXPECT_EQ(desktop().MainWindowState(), WindowState::Minimized);
  desktop().TrayHostChanged(true);
  EXPECT_EQ(desktop().MainWindowState(), WindowState::Minimized);
  desktop().TrayDoubleClick(1);
  desktop().Minimize();
  EXPECT_EQ(desktop().MainWindowState(), WindowState::Hidden);
  EXPECT_TRUE(desktop().Boxes.empty());
}

TEST_F(TrayTest, TheIconGoesWithTheForm) {
  CreateMainForm();
  Application->DestroyComponents();
  EXPECT_FALSE(desktop().TrayShown);
}

// The events a form sees for what the systems report. Windows sends a double-click message in
// place of the second press, which its backend reports as a press completing a double-click;
// GTK reports that press, then GDK_2BUTTON_PRESS; both report a triple click's third press as a
// press. P press, D the press just made completes a double-click, R release; then the button.
// A is a host's activation, which has no button.
TEST(TrayClicks, PressesAndReleasesBecomeTheSameEventsOnEveryBackend) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"P1 R1", "Down1 Up1 Click1"},
      {"P3 R3", "Down3 Up3 Click3"},
      {"P1 R1 P1 D1 R1", "Down1 Up1 Click1 Down1 DoubleClick1 Up1"},
      {"P2 R2 P2 D2 R2 P2 R2", "Down2 Up2 Click2 Down2 DoubleClick2 Up2 Down2 Up2 Click2"},
      // Pressed elsewhere and let go over the icon: no click.
      {"R1", "Up1"},
      {"P1 D1 R1 R1", "Down1 DoubleClick1 Up1 Up1"},
      // Each button is a click of its own.
      {"P1 P3 R3 R1", "Down1 Down3 Up3 Click3 Up1 Click1"},
      {"P1 R3 R1", "Down1 Up3 Up1 Click1"},
      // Buttons the framework has no number for (GTK's side buttons) are not raised.
      {"P8 R8 P0 D0 R0", ""},
      {"A", "Down1 Up1 Click1 Down1 DoubleClick1 Up1"},
  };
  for (const auto& [raw, expected] : cases) {
    backends::TrayClicks clicks;
    std::string seen;
    auto raise = [&](forms::TrayMouse action, int button) {
      static const char* const names[] = {"Down", "Up", "Click", "DoubleClick"};
      if (!seen.empty()) seen += ' ';
      seen += names[static_cast<int>(action)] + std::to_string(button);
    };
    std::istringstream in(raw);
    std::string step;
    while (in >> step) {
      if (step == "A") {
        clicks.Activated(raise);
        continue;
      }
      int button = std::stoi(step.substr(1));
      if (step[0] == 'P') clicks.Pressed(button, raise);
      if (step[0] == 'D') clicks.DoublePressed(button, raise);
      if (step[0] == 'R') clicks.Released(button, raise);
    }
    EXPECT_EQ(seen, expected) << raw;
  }
}
