// Start-up: the one-copy rule, the order of calls, the failure guard and both exit codes.
#include <vector>

#include "AppFixture.h"

using Calls = std::vector<std::string>;

class StartupTest : public AppTest {
 protected:
  static int Start() { return WinMain(nullptr, nullptr, nullptr, 0); }
  // The calls up to and including the first one named `last`.
  static Calls CallsUpTo(const std::string& last) {
    Calls out;
    for (const std::string& call : desktop().Calls) {
      out.push_back(call);
      if (call == last) break;
    }
    return out;
  }
};

TEST_F(StartupTest, FirstCopyRunsTheLoopAndEndsWithZero) {
  bool shownWhileRunning = false;
  desktop().WhileRunning = [&] {
    shownWhileRunning = desktop().MainWindowState() == headless::WindowState::Normal;
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_EQ(CallsUpTo("CreateForm"), (Calls{"CreateMutexA(Vellumi v1.0)", "GetLastError",
                                            "Initialize", "Title=Vellumi v1.0", "CreateForm"}));
  EXPECT_EQ(desktop().Calls.back(), "Run");
  EXPECT_TRUE(desktop().Boxes.empty());
  // Created in full, the tray icon among its members, before the loop runs.
  ASSERT_NE(Translate_Dorvan, nullptr);
  EXPECT_TRUE(desktop().TrayShown);
}

TEST_F(StartupTest, SecondCopyShowsTheBoxClosesTheHandleAndReturnsMinusOne) {
  desktop().MutexHeldElsewhere = true;
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(desktop().Calls, (Calls{"CreateMutexA(Vellumi v1.0)", "GetLastError",
                                    "MessageBox(程式重複起動)", "CloseHandle"}));
  ASSERT_EQ(desktop().Boxes.size(), 1U);
  EXPECT_EQ(desktop().Boxes[0].Caption, "確認");
  EXPECT_EQ(desktop().Boxes[0].Flags, MB_ICONERROR);
  EXPECT_EQ(desktop().Boxes[0].Owner, nullptr);
  EXPECT_EQ(Translate_Dorvan, nullptr);
  EXPECT_TRUE(desktop().Timers.All().empty());
  EXPECT_FALSE(desktop().TrayShown);
}

TEST_F(StartupTest, AFailedMutexCallIsNotReportedAndTheProgramRuns) {
  desktop().MutexFails = true;
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(CallsUpTo("Initialize"), (Calls{"CreateMutexA(Vellumi v1.0)", "Initialize"}));
  EXPECT_TRUE(desktop().Boxes.empty());
}

TEST_F(StartupTest, ANewStartSucceedsOnceTheFirstCopyHasGone) {
  EXPECT_EQ(Start(), 0);
  ResetProcess();  // the first process has ended, and its mutex with it
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(desktop().Boxes.empty());
}

TEST_F(StartupTest, NoNotificationAreaFailsCreationThroughTheGuard) {
  desktop().TrayAvailable = false;
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(desktop().Boxes.size(), 1U);
  EXPECT_EQ(desktop().Boxes[0].Text, "Cannot Create System Shell Notification Icon.");
  EXPECT_EQ(desktop().Boxes[0].Caption, "Vellumi v1.0");
  EXPECT_EQ(desktop().Boxes[0].Flags, MB_OK | MB_ICONERROR);
  EXPECT_EQ(desktop().Boxes[0].Owner, nullptr);  // not the window that failed to be made
  EXPECT_EQ(Translate_Dorvan, nullptr);
  // Never shown, the loop never run, nothing left behind.
  EXPECT_EQ(std::count(desktop().Calls.begin(), desktop().Calls.end(), "Run"), 0);
  EXPECT_TRUE(desktop().Forms.empty());
  EXPECT_TRUE(desktop().Timers.All().empty());
}

TEST_F(StartupTest, FailuresEscapingTheRunAreShownAndTheExitCodeIsZero) {
  struct Case {
    std::function<void()> fail;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {[] { throw Exception("Out of paper"); }, "Out of paper."},
      {[] { throw EOutOfResources("no handles left!"); }, "no handles left!"},
      {[] { throw 42; }, ""},
      {[] { throw std::runtime_error("not ours"); }, ""},
  };
  for (const Case& c : cases) {
    ResetProcess();
    desktop().WhileRunning = c.fail;
    EXPECT_EQ(Start(), 0);
    ASSERT_EQ(desktop().Boxes.size(), 1U) << c.shown;
    EXPECT_EQ(desktop().Boxes[0].Text, c.shown);
    EXPECT_EQ(desktop().Boxes[0].Caption, "Vellumi v1.0");
  }
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheLoop) {
  desktop().WhileRunning = [] { desktop().RequestClose(); };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(desktop().Quit);
  Application->DestroyComponents();
  EXPECT_FALSE(desktop().TrayShown);  // the icon goes with the form
  EXPECT_EQ(desktop().Calls.back(), "TrayRemove");
}

TEST_F(StartupTest, AQuitRequestEndsTheProgramAsClosingTheWindowDoes) {
  desktop().WhileRunning = [] { desktop().RequestQuit(); };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(desktop().Quit);
  forms::DestroyForms();
  EXPECT_FALSE(desktop().TrayShown);
  EXPECT_TRUE(desktop().Forms.empty());
}

TEST_F(StartupTest, AQuitRequestBeforeTheLoopRunsIsKeptAndRunReturnsAtOnce) {
  // The steps of WinMain, with the request (a SIGTERM) coming once the window is made, before
  // the loop runs.
  Application->Initialize();
  Application->Title = "Vellumi v1.0";
  Application->CreateForm(Translate_Dorvan);
  desktop().RequestQuit();
  Application->Run();
  EXPECT_EQ(std::count(desktop().Calls.begin(), desktop().Calls.end(), "Run"), 0);
  EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Created);  // never shown
  EXPECT_TRUE(Application->Terminated());
  // The process entry destroys the form as usual.
  forms::DestroyForms();
  EXPECT_FALSE(desktop().TrayShown);
  EXPECT_TRUE(desktop().Forms.empty());
  EXPECT_TRUE(desktop().Timers.All().empty());
}
