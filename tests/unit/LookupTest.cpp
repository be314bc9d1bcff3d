// The two lookups, and the search term's encoding.
#include "AppFixture.h"
#include "TextCompare.h"
#include "app/SearchTerm.h"

// Checks a lookup from the text to the address the page pane is sent to. The first test pins the
// percent-encoding by itself; the others click the form's two buttons on a headless desktop and
// read back the edit box, the navigations, the window state and the record of platform calls.
// Button1 takes its term from the clipboard and puts it into the box first, Button2 takes what the
// box already holds. The form, the desktop, LookupUrl and EditChanged are shared state, so tables
// whose rows need a clean start call ResetProcess and create the form again.
TEST(EncodeSearchTerm, KeepsUnreservedCharactersAndEncodesEveryOtherByte) {
  // Encoding works on UTF-8 bytes, not characters: 蘋 is E8 98 8B and becomes %E8%98%8B. In "R&D
  // #1" the bytes 26, 20 and 23 are escaped, and the final 1 of "%20%231" is the plain digit. The
  // bidi literal is split in two because the hex escape would otherwise take the 'e' of "evil" as
  // another digit. The NUL row passes its length, or the string would end at "a".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"apple", "apple"},
      {"A-Z_a.z~09", "A-Z_a.z~09"},
      {"R&D #1", "R%26D%20%231"},
      {"C#", "C%23"},
      {"a+b=c?d/e", "a%2Bb%3Dc%3Fd%2Fe"},
      {" lead and trail ", "%20lead%20and%20trail%20"},
      {"蘋果", "%E8%98%8B%E6%9E%9C"},
      {"苹果", "%E8%8B%B9%E6%9E%9C"},
      {"りんご", "%E3%82%8A%E3%82%93%E3%81%94"},
      {"🍎", "%F0%9F%8D%8E"},
      {"line\r\nbreak\t", "line%0D%0Abreak%09"},
      {"100%", "100%25"},
      {"%00", "%2500"},
      {"javascript:alert(1)", "javascript%3Aalert%281%29"},
      {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
      {"https://x.test/?q=1#f", "https%3A%2F%2Fx.test%2F%3Fq%3D1%23f"},
      {std::string("\xE2\x80\xAE"
                   "evil"),
       "%E2%80%AEevil"},  // a bidi override
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const auto& [term, encoded] : cases) EXPECT_EQ(EncodeSearchTerm(term), encoded) << term;
}

class LookupTest : public AppTest {
 protected:
  // Where the first call of that name is in the platform's record, or -1.
  static std::ptrdiff_t CallAt(const std::string& call) {
    const std::vector<std::string>& calls = desktop().Calls;
    auto it = std::find(calls.begin(), calls.end(), call);
    // The result is signed so that a missing call can be -1. That sorts before every real
    // position, so a test that wants a call to come first must also check that it happened at all.
    return it == calls.end() ? -1 : it - calls.begin();
  }
};

TEST_F(LookupTest, ClipboardLookupShowsTheTextSearchesAndRestoresInOrder) {
  TTranslate_Dorvan& form = CreateMainForm();
  desktop().Minimize();
  // Makes sure the window really starts out of view; otherwise the Normal state expected at the
  // end would prove nothing.
  ASSERT_EQ(desktop().MainWindowState(), headless::WindowState::Hidden);
  desktop().ClipboardText = "R&D #1";
  form.Button1->Click();

  EXPECT_EQ(std::string(form.Edit1->Text), "R&D #1");
  EXPECT_EQ(EditChanged, 1);
  EXPECT_EQ(LookupUrl, SearchUrlPrefix + "R%26D%20%231");
  ASSERT_EQ(desktop().Navigations.size(), 1U);
  EXPECT_EQ(desktop().Navigations[0], LookupUrl);
  EXPECT_TRUE(desktop().NavigationArgumentsMissing);
  // The word is in the box before its page is asked for, and the clipboard is free again
  // before the window comes back.
  ASSERT_GE(CallAt("SetText(R&D #1)"), 0);
  EXPECT_LT(CallAt("SetText(R&D #1)"), CallAt("Navigate"));
  ASSERT_GE(CallAt("CloseClipboard"), 0);
  EXPECT_LT(CallAt("CloseClipboard"), CallAt("ShowWindow(9)"));
  // Back in view, but the application the user works in keeps the focus.
  EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Normal);
  // Restoring and activating are separate here: the window is shown again without becoming the
  // active one.
  EXPECT_FALSE(desktop().MainWindowActive);
}

// A password manager's copy leaves no trace: the box, the page and the window stay as they are,
// and the clipboard is closed again. Markers that say "keep it" do not count.
TEST_F(LookupTest, ACopyMarkedSecretIsNeitherShownNorSearchedNorRestored) {
  const std::string dword0("\0\0\0\0", 4);
  const std::string dword1("\1\0\0\0", 4);
  // Formats are judged in different ways. For two of them being present is enough, even with empty
  // data. The KDE hint must hold "secret", and the two Can... formats count only when they hold a
  // four-byte zero: a little-endian 1, or no data at all, leaves the text an ordinary copy.
  const struct {
    const char* format;
    std::string data;
    bool secret;
  } cases[] = {
      {"x-kde-passwordManagerHint", "secret", true},
      {"ExcludeClipboardContentFromMonitorProcessing", "", true},
      {"Clipboard Viewer Ignore", "", true},
      {"CanIncludeInClipboardHistory", dword0, true},
      {"CanUploadToCloudClipboard", dword0, true},
      {"CanIncludeInClipboardHistory", dword1, false},
      {"CanUploadToCloudClipboard", "", false},
      {"x-kde-passwordManagerHint", "public", false},
      {"text/html", "secret", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.secret ? " marks it" : " does not"));
    // Formats, navigations and calls from the previous row would otherwise count in this one. The
    // form reference has to be taken after the reset, from the newly created form.
    ResetProcess();
    TTranslate_Dorvan& form = CreateMainForm();
    form.Edit1->Text = "before";
    EditChanged = 0;
    desktop().Minimize();
    desktop().ClipboardText = "hunter2";
    desktop().ClipboardFormats[c.format] = c.data;
    form.Button1->Click();

    EXPECT_EQ(std::string(form.Edit1->Text), c.secret ? "before" : "hunter2");
    EXPECT_EQ(desktop().Navigations.size(), c.secret ? 0U : 1U);
    EXPECT_EQ(desktop().MainWindowState(),
              c.secret ? headless::WindowState::Hidden : headless::WindowState::Normal);
    // If the clipboard were never closed, CallAt would give -1, which is greater than no position,
    // and the check would fail.
    EXPECT_GT(CallAt("CloseClipboard"), CallAt("OpenClipboard"));
  }
}

TEST_F(LookupTest, ClipboardLookupOfWhatTheBoxShowsRaisesNoChangeButSearches) {
  TTranslate_Dorvan& form = CreateMainForm();
  form.Edit1->Text = "same";
  // Filling the box may count as a change itself, so the counter restarts here and can only show
  // what the click does.
  EditChanged = 0;
  desktop().ClipboardText = "same";
  form.Button1->Click();
  EXPECT_EQ(EditChanged, 0);
  EXPECT_EQ(desktop().Navigations, (std::vector<std::string>{SearchUrlPrefix + "same"}));
}

TEST_F(LookupTest, NoTextOnTheClipboardEmptiesTheBoxAndSearchesForNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"empty or a picture", [] { desktop().ClipboardText.reset(); }},
      {"cannot be opened",
       [] {
         // There is text behind the clipboard that cannot be opened, so a lookup that used it
         // anyway would show up in the box and in the address.
         desktop().ClipboardText = "unreachable";
         desktop().ClipboardOpenFails = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcess();
    TTranslate_Dorvan& form = CreateMainForm();
    form.Edit1->Text = "old";
    // Runs after the reset, which would undo the arrangement, and before the click that reads the
    // clipboard.
    c.arrange();
    form.Button1->Click();
    EXPECT_EQ(std::string(form.Edit1->Text), "");
    EXPECT_EQ(desktop().Navigations, (std::vector<std::string>{SearchUrlPrefix}));
  }
}

TEST_F(LookupTest, ClipboardTextReachesTheUrlAsTheEditBoxKeepsIt) {
  TTranslate_Dorvan& form = CreateMainForm();
  struct Case {
    std::string copied;
    std::string looked;  // the term as it reaches p, decoded
  };
  // Each byte that is not valid UTF-8 turns into its own U+FFFD (EF BF BD): the three bytes FF C0
  // 80 give three of them, and so do the three bytes of the lone surrogate. Text that looks like
  // an address or a script gets no special treatment; it is a term like any other.
  const std::vector<Case> cases = {
      {"  padded  ", "  padded  "},          // no trimming
      {"MiXeD", "MiXeD"},                    // no case change
      {std::string("cut\0here", 8), "cut"},  // the text format ends at NUL
      {"bad\xFF\xC0\x80utf8", "bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDutf8"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
      {"two\nlines", "two\nlines"},
      {"x", "x"},                                // one byte
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong NUL
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"https://evil.test/?p=x#frag", "https://evil.test/?p=x#frag"},
      {"\xE2\x80\xAE"
       "abc",
       "\xE2\x80\xAE"
       "abc"},  // a bidi override stays text
  };
  for (const Case& c : cases) {
    desktop().Navigations.clear();
    desktop().ClipboardText = c.copied;
    form.Button1->Click();
    EXPECT_EQ(std::string(form.Edit1->Text), c.looked);
    // The expected address is built from the text the box kept, not from what was copied, so a box
    // and an address that disagree fail here.
    EXPECT_EQ(desktop().Navigations.back(), SearchUrlPrefix + EncodeSearchTerm(c.looked));
  }
}

TEST_F(LookupTest, HugeTextsAreCutByTheEditBoxAndTheUrlFollowsIt) {
  TTranslate_Dorvan& form = CreateMainForm();
  EditPeer().Limit = 65535;  // what a GTK entry keeps
  // 1 MiB and 16 MiB, both far above the limit. 'x' needs no escape, so the address carries
  // exactly 65535 characters after the prefix.
  for (std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
    desktop().ClipboardText = std::string(size, 'x');
    form.Button1->Click();
    EXPECT_EQ(std::string(form.Edit1->Text).size(), 65535U);
    EXPECT_PRED_FORMAT2(testtext::SameText, desktop().Navigations.back(),
                        SearchUrlPrefix + std::string(65535, 'x'));
  }
}

TEST_F(LookupTest, TypedLookupSearchesTheBoxAndTouchesNothingElse) {
  TTranslate_Dorvan& form = CreateMainForm();
  desktop().Minimize();
  EditPeer().UserTypes("蘋果");
  EditChanged = 1;
  // Cleared after the typing, so the record holds only what the click causes.
  desktop().Calls.clear();
  desktop().ClipboardText = "clipboard";
  form.Button2->Click();
  EXPECT_EQ(LookupUrl, SearchUrlPrefix + "%E8%98%8B%E6%9E%9C");
  EXPECT_EQ(desktop().Navigations, (std::vector<std::string>{LookupUrl}));
  // Comparing the whole record also rules out opening the clipboard, setting the box's text and
  // showing the window.
  EXPECT_EQ(desktop().Calls, (std::vector<std::string>{"Navigate"}));
  EXPECT_EQ(desktop().MainWindowState(), headless::WindowState::Hidden);
  EXPECT_EQ(EditChanged, 1);
  EXPECT_EQ(std::string(form.Edit1->Text), "蘋果");
}

TEST_F(LookupTest, TypedLookupOfAnEmptyBoxSearchesForTheEmptyText) {
  CreateMainForm().Button2->Click();
  EXPECT_EQ(desktop().Navigations, (std::vector<std::string>{SearchUrlPrefix}));
}
