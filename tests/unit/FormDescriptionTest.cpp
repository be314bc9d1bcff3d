// The stored description: the main window as the table gives it, and malformed texts that
// fail with the line named.
#include "AppFixture.h"
#include "forms/FormDescription.h"

// Adds nothing to AppTest; it only groups the tests of the real main window, each of which creates
// the form afresh.
class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, WindowPropertiesAreThoseOfTheDescription) {
  CreateMainForm();
  const headless::Form& window = *desktop().MainWindow();
  EXPECT_EQ(window.Look.Caption, "Vellumi v1.0");
  EXPECT_EQ(window.Look.ClientWidth, 338);
  EXPECT_EQ(window.Look.ClientHeight, 313);
  EXPECT_FALSE(window.Look.Sizeable);
  EXPECT_TRUE(window.Look.SystemMenu);
  EXPECT_TRUE(window.Look.Minimize);
  EXPECT_FALSE(window.Look.Maximize);
  EXPECT_TRUE(window.Look.StayOnTop);
  EXPECT_TRUE(window.Look.ScreenCenter);
  EXPECT_EQ(window.Look.Color, 0xF0F0F0U);
  EXPECT_EQ(window.Look.Font.Name, "MS Sans Serif");
  EXPECT_EQ(window.Look.Font.Height, 11);
  EXPECT_EQ(window.Look.Font.Charset, 1);  // DEFAULT_CHARSET
  // The application icon: 32 x 32 and 16 x 16, 8 bits per pixel.
  ASSERT_GE(window.Icon.size(), 6U + 2 * 16);
  // Offsets follow the ICO layout: a 6-byte header with the image count at byte 4, then 16 bytes
  // for each image. Within an entry, byte 0 is the width, byte 4 the colour planes and byte 6 the
  // bits per pixel, so 6 + 16 is the second image's width.
  EXPECT_EQ(window.Icon[4], 2);
  EXPECT_EQ(static_cast<unsigned char>(window.Icon[6]), 32);
  EXPECT_EQ(window.Icon[6 + 4], 1);
  EXPECT_EQ(window.Icon[6 + 6], 8);
  EXPECT_EQ(static_cast<unsigned char>(window.Icon[6 + 16]), 16);
}

// Compares what reached the headless peers, not the form's own fields, so it covers both the
// reading of the description and the passing on of each value.
TEST_F(MainWindowTest, EveryControlIsPlacedAsTheTableSays) {
  TTranslate_Dorvan& form = CreateMainForm();
  struct Expected {
    TControl* control;
    forms::Rect bounds;
    std::string caption;
    int fontHeight;
    std::uint32_t color;
    bool visible;
    // What a screen reader calls it beside its caption: only the edit box has no caption.
    std::string accessibleName = {};
  };
  // Button1 lies at left 368, beyond the client width of 338, and is hidden as well; its place is
  // checked all the same.
  const std::vector<Expected> table = {
      {form.Label1, {96, 40, 145, 16}, "『快速鍵：Ctrl + C』", 16, 0x808000, true},
      {form.Edit1, {8, 8, 257, 24}, "", 16, 0, true, "要查的字詞"},
      {form.Button1, {368, 8, 59, 25}, "Button1", 13, 0, false},
      {form.Button2, {272, 8, 59, 25}, "查字典", 13, 0, true},
      {form.CheckBox1, {8, 40, 89, 17}, "即時翻譯", 16, 0, true},
  };
  for (const Expected& e : table) {
    // The cast to a reference throws if a peer is of another kind, which fails the test instead of
    // reading a null pointer.
    auto& peer = dynamic_cast<headless::Control&>(e.control->Peer());
    SCOPED_TRACE(e.control->Name);
    EXPECT_EQ(peer.Bounds.Left, e.bounds.Left);
    EXPECT_EQ(peer.Bounds.Top, e.bounds.Top);
    EXPECT_EQ(peer.Bounds.Width, e.bounds.Width);
    EXPECT_EQ(peer.Bounds.Height, e.bounds.Height);
    EXPECT_EQ(peer.Caption, e.caption);
    EXPECT_EQ(peer.Font.Name, "新細明體");
    EXPECT_EQ(peer.Font.Height, e.fontHeight);
    EXPECT_EQ(peer.Font.Color, e.color);
    // Big5's: where the face is missing, the system picks one that has the characters.
    EXPECT_EQ(peer.Font.Charset, 136);
    EXPECT_EQ(peer.Visible, e.visible);
    EXPECT_EQ(peer.AccessibleName, e.accessibleName);
    // Ties the two together: a control mentions Enter in its description exactly when it has an
    // accessible name, which in this table is the edit box alone.
    EXPECT_EQ(peer.AccessibleDescription.find("Enter") != std::string::npos,
              !e.accessibleName.empty());
  }
  // The browser pane is checked apart from the table, for its bounds only.
  auto& pane = PeerOf<headless::Browser>(form.CppWebBrowser1);
  EXPECT_EQ(pane.Bounds.Left, 8);
  EXPECT_EQ(pane.Bounds.Top, 64);
  EXPECT_EQ(pane.Bounds.Width, 321);
  EXPECT_EQ(pane.Bounds.Height, 241);
  EXPECT_FALSE(form.Label1->AutoSize);
  EXPECT_EQ(form.Timer1->Interval, 90U);
  EXPECT_TRUE(form.Timer1->Enabled);
  EXPECT_TRUE(form.TrayIcon1->Visible);
  EXPECT_EQ(form.TrayIcon1->Hint, "Vellumi v1.0");
  EXPECT_TRUE(form.TrayIcon1->Hide);
  EXPECT_EQ(form.TrayIcon1->RestoreOn, TTrayMouseAction::imDoubleClick);
  EXPECT_EQ(form.TrayIcon1->PopupMenuOn, TTrayMouseAction::imNone);
}

// Creating the window must have no side effects: no page is opened, and the single timer runs at
// the described interval of 90.
TEST_F(MainWindowTest, StartsEmptyUncheckedWithTheFocusInTheEditBox) {
  TTranslate_Dorvan& form = CreateMainForm();
  EXPECT_EQ(std::string(form.Edit1->Text), "");
  EXPECT_FALSE(form.CheckBox1->Checked);
  EXPECT_TRUE(desktop().Navigations.empty());
  EXPECT_TRUE(form.Edit1->Focused());
  EXPECT_EQ(desktop().Timers.All().size(), 1U);
  EXPECT_TRUE(desktop().Timers.All()[0]->Running);
  EXPECT_EQ(desktop().Timers.All()[0]->Interval, 90U);
}

TEST_F(MainWindowTest, TabOrderSkipsTheHiddenButton) {
  TTranslate_Dorvan& form = CreateMainForm();
  // Peers are compared by address and in order. Neither Button1, which is hidden, nor Label1 may
  // appear.
  const std::vector<forms::ControlPeer*> expected = {&form.Edit1->Peer(), &form.Button2->Peer(),
                                                     &form.CheckBox1->Peer(),
                                                     &form.CppWebBrowser1->Peer()};
  EXPECT_EQ(desktop().MainWindow()->TabOrder, expected);
}

// Fires each event and looks for an effect that only its handler would have, since a wrong binding
// would otherwise go unnoticed.
TEST_F(MainWindowTest, EventsAreBoundToTheirHandlersByName) {
  TTranslate_Dorvan& form = CreateMainForm();
  form.Edit1->Text = "word";
  // SetUp zeroed the counter, and assigning Text from code fires OnChange too, so one assignment
  // gives 1.
  EXPECT_EQ(EditChanged, 1);  // OnChange -> Edit1Change
  PeerOf<headless::Button>(form.Button2).UserClicks();
  EXPECT_EQ(desktop().Navigations.size(), 1U);  // OnClick -> Button2Click
  desktop().ClipboardText = "copied";
  // Called on the control itself rather than through the peer, as no user could click a hidden
  // button.
  form.Button1->Click();
  EXPECT_EQ(std::string(form.Edit1->Text), "copied");  // OnClick -> Button1Click
}

// A form with one edit box and one handler, to read texts that are not the program's own.
class TTestForm : public TForm {
 public:
  using TForm::TForm;
  TEdit* Edit1 = nullptr;
  void Edit1Change(TObject* /*Sender*/) {}
  // Takes an int where an event handler takes the sender, so that a description naming it can be
  // refused for its signature.
  void Wrong(int /*value*/) {}
  static const forms::PublishedTable Published;
};

// The class name is matched against the description's first line, and the file name is what the
// error messages begin with.
const forms::PublishedTable TTestForm::Published = {
    "TTestForm",
    "test.dfm",
    {PUBLISHED_FIELD(TTestForm, Edit1)},
    {PUBLISHED_METHOD(TTestForm, Edit1Change), PUBLISHED_METHOD(TTestForm, Wrong)},
};

class MalformedDescriptionTest : public AppTest {};

TEST_F(MalformedDescriptionTest, NamesTheLineOfTheFault) {
  const std::string head = "object F: TTestForm\n  ClientWidth = 10\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "  Bogus = 1\nend\n", "test.dfm:3: a form has no property 'Bogus'"},
      {head + "  ClientHeight = 'tall'\nend\n", "test.dfm:3: 'ClientHeight' needs a number"},
      {head + "  object Edit1: TEdit\n    Left 4\n  end\nend\n", "test.dfm:4: expected '='"},
      {head + "  object Edit1: TEdit\n    Text = 'open\n  end\nend\n",
       "test.dfm:4: unterminated string"},
      {head + "  object Edit1: TEdit\n  end\n", "test.dfm:5: missing 'end' of object 'F'"},
      {head + "  object Edit2: TEdit\n  end\nend\n", "test.dfm:3: the form has no member 'Edit2'"},
      {head + "  object Edit1: TButton\n  end\nend\n", "test.dfm:3: 'Edit1' is a TEdit"},
      {head + "  object Edit1: TEdit\n    OnChange = Missing\n  end\nend\n",
       "test.dfm:4: the form has no handler 'Missing'"},
      {head + "  object Edit1: TEdit\n    OnChange = Wrong\n  end\nend\n",
       "test.dfm:4: 'Wrong' does not fit TEdit.OnChange"},
      {head + "  object Edit1: TEdit\n    OnClick = Edit1Change\n  end\nend\n",
       "test.dfm:4: 'Edit1Change' does not fit TEdit.OnClick"},
      {head + "end\n", "test.dfm:1: 'Edit1' is missing"},
      {head + "  object Edit1: TEdit\n    Font.Charset = KLINGON_CHARSET\n  end\nend\n",
       "test.dfm:4: 'KLINGON_CHARSET' is not a character set"},
      {"object F: TOther\nend\n", "test.dfm:1: describes TOther, not TTestForm"},
      {head + "  object Edit1: TEdit\n  end\nend\nend\n", "test.dfm:6: text after the final"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    // A new form for each text, so that what one failed reading left behind cannot affect the
    // next.
    TTestForm form(Application);
    try {
      form.ReadDescription(TTestForm::Published, text);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // Matches only the start of the message, so a case may leave out its ending, as "text after
      // the final" does.
      EXPECT_EQ(e.Message.rfind(error, 0), 0U) << e.Message;
    }
  }
}

// Tests the parser alone, without a form: the classes TA and TB exist nowhere, and identifiers
// stay unresolved names.
TEST(FormDescriptionParser, ReadsValuesOfEveryKind) {
  forms::ObjectNode root = forms::ParseFormDescription(
      "object A: TA // comment\n  N = -16\n  S = 'it''s '#26481'x'\n  I = clTeal\n"
      "  E = []\n  Z = [a, b]\n  object B: TB\n  end\nend\n",
      "t");
  ASSERT_EQ(root.Properties.size(), 5U);
  EXPECT_EQ(std::get<long>(root.Properties[0].Val), -16);
  // One string from four parts: a doubled quote inside quotes is a single quote, and #26481 is the
  // character with that decimal code, U+6771, joined to the quoted text on both sides.
  EXPECT_EQ(std::get<std::string>(root.Properties[1].Val), "it's 東x");
  EXPECT_EQ(std::get<forms::Identifier>(root.Properties[2].Val).Name, "clTeal");
  EXPECT_TRUE(std::get<forms::IdentifierSet>(root.Properties[3].Val).empty());
  EXPECT_EQ(std::get<forms::IdentifierSet>(root.Properties[4].Val),
            (forms::IdentifierSet{"a", "b"}));
  ASSERT_EQ(root.Children.size(), 1U);
  EXPECT_EQ(root.Children[0].Line, 7);
}
