// A finished page is shown 315 px down and the edit box gets the focus back.
#include "AppFixture.h"

// Completes documents on a fake page and checks what the form then does to it: scroll positions
// put through automation, the focus moved to the edit box, or a message box when a call fails.
// Every test starts with the focus on the check box, so a focused edit box can only be the work of
// the completion handler. Put reads back what the page received, and LiveObjects tells whether the
// automation objects were released on each path.
class PagePositionTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    CreateMainForm();
    Translate_Dorvan->CheckBox1->SetFocus();
  }
  static std::string Put(const std::string& what) {
    const std::optional<headless::FakePage>& page = desktop().Page;
    // A missing page and a page without that put give different words, so a failed comparison
    // tells which of the two happened.
    if (!page) return "(no page)";
    auto it = page->Puts.find(what);
    if (it == page->Puts.end()) return "(none)";
    // The type is checked before bstrVal is used, since that member of the variant is meaningful
    // only for VT_BSTR. So 315 has to arrive as the text "315", not as a number.
    EXPECT_EQ(it->second.vt, ole::VT_BSTR) << what << " must be put as a string";
    return it->second.bstrVal;
  }
  static bool EditFocused() { return Translate_Dorvan->Edit1->Focused(); }
};

TEST_F(PagePositionTest, ScrollsBodyAndRootAsTextAndFocusesTheEditBox) {
  desktop().Page = headless::FakePage{};
  desktop().CompleteDocument("https://dict.test/search?p=x");
  EXPECT_EQ(Put("body.scrollTop"), "315");
  EXPECT_EQ(Put("documentElement.scrollTop"), "315");
  EXPECT_TRUE(EditFocused());
  EXPECT_TRUE(desktop().Boxes.empty());
  EXPECT_EQ(desktop().LiveObjects, 0);  // every automation object released
}

TEST_F(PagePositionTest, EachFrameCompletionAdjustsTheTopLevelPageAgain) {
  // The reference stays valid because the page is only changed in place during the loop; assigning
  // or emplacing desktop().Page again would replace the object.
  headless::FakePage& page = desktop().Page.emplace();
  for (const char* frame : {"https://dict.test/frame1", "https://dict.test/frame2", ""}) {
    page.Puts.clear();
    // The previous completion left the focus on the edit box, so it has to be moved away again
    // before each frame.
    Translate_Dorvan->CheckBox1->SetFocus();
    desktop().CompleteDocument(frame);
    EXPECT_EQ(Put("body.scrollTop"), "315");
    EXPECT_TRUE(EditFocused());
  }
}

TEST_F(PagePositionTest, NoDocumentOrNoBodyScrollsNothingButStillFocuses) {
  struct Case {
    const char* name;
    std::optional<headless::FakePage> page;
  };
  headless::FakePage noBody;
  noBody.HasBody = false;
  headless::FakePage bare;
  bare.HasBody = false;
  bare.HasDocumentElement = false;
  for (const Case& c : std::vector<Case>{
           {"no document", std::nullopt}, {"no body", noBody}, {"neither body nor root", bare}}) {
    SCOPED_TRACE(c.name);
    desktop().Page = c.page;
    Translate_Dorvan->CheckBox1->SetFocus();
    desktop().CompleteDocument("about:blank");
    EXPECT_TRUE(desktop().Boxes.empty());
    EXPECT_TRUE(EditFocused());
    // Without a document Put would answer "(no page)", so only the rows that have a page are
    // asked.
    if (desktop().Page) {
      EXPECT_EQ(Put("body.scrollTop"), "(none)");
    }
    EXPECT_EQ(desktop().LiveObjects, 0);
  }
}

TEST_F(PagePositionTest, AFailingAutomationCallIsShownAndLeavesTheFocusAlone) {
  struct Case {
    const char* name;
    std::function<void(headless::FakePage&)> arrange;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"the document cannot be read",
       [](headless::FakePage&) { desktop().DocumentReadFails = true; }, "Unspecified error."},
      {"'body' is not known", [](headless::FakePage& p) { p.FailName["body"] = ole::kUnknownName; },
       "Unknown name."},
      {"'scrollTop' is not known",
       [](headless::FakePage& p) { p.FailName["scrollTop"] = ole::kUnknownName; }, "Unknown name."},
      {"the put itself fails",
       [](headless::FakePage& p) { p.FailInvoke["scrollTop"] = ole::MakeHResult(0x800A01B6); },
       "OLE error 800a01b6."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop().Boxes.clear();
    // This switch belongs to the desktop, not to the page, so it would survive into the next row.
    // FailName and FailInvoke need no reset: emplace builds a new page for each row.
    desktop().DocumentReadFails = false;
    c.arrange(desktop().Page.emplace());
    Translate_Dorvan->CheckBox1->SetFocus();
    desktop().CompleteDocument("https://dict.test/");
    // Fatal on failure, because the next lines index the first box.
    ASSERT_EQ(desktop().Boxes.size(), 1U);
    EXPECT_EQ(desktop().Boxes[0].Text, c.shown);
    EXPECT_EQ(desktop().Boxes[0].Caption, "Vellumi v1.0");
    EXPECT_EQ(desktop().Boxes[0].Owner, &Translate_Dorvan->Peer());
    // The scroll comes before the focus, so a failure there leaves the focus on the check box.
    EXPECT_FALSE(EditFocused());
    EXPECT_EQ(desktop().LiveObjects, 0);
  }
  // The program carries on: the next page positions normally.
  desktop().DocumentReadFails = false;
  desktop().Page = headless::FakePage{};
  desktop().CompleteDocument("https://dict.test/");
  EXPECT_EQ(Put("body.scrollTop"), "315");
  EXPECT_TRUE(EditFocused());
}
