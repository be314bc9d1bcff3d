// The tray icon component: its hint, minimise-to-tray and restore on the configured action.
#include "AppFixture.h"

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
  using forms::TrayMouse;
  for (int button : {1, 2, 3}) {
    for (TrayMouse action : {TrayMouse::Down, TrayMouse::Up, TrayMouse::Click}) {
      desktop().Minimize();
      desktop().TrayMouse(action, button);
      EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Hidden) << button;
    }
    desktop().TrayMouse(TrayMouse::DoubleClick, button);
    EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Normal) << button;
    EXPECT_TRUE(desktop().MainWindowActive);
  }
  EXPECT_TRUE(desktop().Boxes.empty());
}

TEST_F(TrayTest, TheIconGoesWithTheForm) {
  CreateMainForm();
  Application->DestroyComponents();
  EXPECT_FALSE(desktop().TrayShown);
}
