// The standard error display and the catching of failures at each event.
#include "AppFixture.h"
#include "browser/Ole.h"

// The last character decides: '.' is 0x2E, so '/' (0x2F) gets a period and '-' (0x2D) does not.
// The Chinese message ends in a byte above 0x7F, which must compare as unsigned to sort after the
// period. An empty message stays empty.
TEST(ErrorDisplayText, AddsAPeriodOnlyAfterCharactersThatSortAfterIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Disk full", "Disk full."},
      {"Disk full.", "Disk full."},
      {"Really?", "Really?."},  // '?' sorts after '.'
      {"Stop!", "Stop!"},       // '!' sorts before '.'
      {"(see above)", "(see above)"},
      {"code 42", "code 42."},
      {"a-", "a-"},   // '-' sorts before '.'
      {"a/", "a/."},  // '/' sorts right after '.'
      {"程式重複起動", "程式重複起動."},
      {"tab\t", "tab\t"},
  };
  for (const auto& [message, shown] : cases) {
    EXPECT_EQ(ErrorDisplayText(message), shown) << message;
  }
}

// Codes without a system text are shown as eight lower-case hex digits, padded with zeros: 0x1234
// becomes 00001234.
TEST(OleErrorText, UsesTheSystemTextOrTheCode) {
  EXPECT_EQ(ole::OleErrorText(ole::kUnknownName), "Unknown name");
  EXPECT_EQ(ole::OleErrorText(ole::kFail), "Unspecified error");
  EXPECT_EQ(ole::OleErrorText(ole::MakeHResult(0x800A01B6)), "OLE error 800a01b6");
  EXPECT_EQ(ole::OleErrorText(ole::MakeHResult(0x1234)), "OLE error 00001234");
  EXPECT_EQ(ole::EOleSysError(ole::kException).ErrorCode, ole::kException);
}

class EventFailureTest : public AppTest {};

TEST_F(EventFailureTest, AFailureInAHandlerIsShownAndLaterEventsStillRun) {
  int ran = 0;
  Application->Title = "Vellumi v1.0";
  Application->Dispatch([] { throw Exception("broken handler"); });
  Application->Dispatch([&] { ++ran; });
  // Something that is not an Exception carries no message, so its box is expected to be empty, but
  // it must still be caught and shown.
  Application->Dispatch([] { throw 7; });
  // Asserted, not just expected, because the lines below index both boxes.
  ASSERT_EQ(desktop().Boxes.size(), 2U);
  EXPECT_EQ(desktop().Boxes[0].Text, "broken handler.");
  EXPECT_EQ(desktop().Boxes[0].Caption, "Vellumi v1.0");
  EXPECT_EQ(desktop().Boxes[1].Text, "");
  EXPECT_EQ(ran, 1);
}

// A nested Dispatch must queue its event and return at once; the outer Dispatch runs the queue
// before it returns, so all three entries are there when checked.
TEST_F(EventFailureTest, EventsArrivingDuringAHandlerWaitTheirTurn) {
  std::vector<std::string> order;
  Application->Dispatch([&] {
    order.emplace_back("outer begins");
    // As if a nested wait inside the handler let the platform deliver more events.
    Application->Dispatch([&] { order.emplace_back("inner"); });
    order.emplace_back("outer ends");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "outer ends", "inner"}));
}
