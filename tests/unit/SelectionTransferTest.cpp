// The clipboard's answer put together from what its owner sends: at once, or in pieces (INCR).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backends/common/SelectionTransfer.h"

namespace {

using backends::SelectionTransfer;
using State = SelectionTransfer::State;

// The values need only differ from one another and from zero, because zero as the wanted type
// makes a transfer take an answer of any type.
constexpr SelectionTransfer::Atom kText = 1;
constexpr SelectionTransfer::Atom kIncr = 2;
constexpr SelectionTransfer::Atom kPicture = 3;

// One call to make on the transfer. The type and bytes are read for Put alone, so Refuse and Fail
// leave them at their defaults.
struct Step {
  enum { Put, Refuse, Fail } kind;
  SelectionTransfer::Atom type = 0;
  std::string bytes = {};
};

// The state and value are those expected once every step has been played. A value of nullopt means
// there is no answer, while an empty string is an answer that holds no text.
struct Case {
  const char* name;
  std::vector<Step> steps;
  State state;
  std::optional<std::string> value;
  // Counted in bytes. With a limit of 4, the pieces "abc" and "def" give "abcd": one byte of the
  // second still fits, and the transfer is Done without waiting for an empty piece.
  std::size_t limit = SelectionTransfer::kLimit;
};

TEST(SelectionTransfer, OnePieceOrManyEndedByAnEmptyOneWithinTheLimitAndTheTime) {
  // The first Put decides how later ones are read: kText is the whole answer at once, even when
  // empty, while kIncr only announces pieces and its own bytes stay out of the value. So "\x04",
  // "ab", "cd" and "" give "abcd".
  const std::vector<Case> cases = {
      {"one piece", {{Step::Put, kText, "蘋果"}}, State::Done, "蘋果"},
      {"an empty text", {{Step::Put, kText, ""}}, State::Done, ""},
      {"bytes are kept as sent",
       {{Step::Put, kText, std::string("a\0\xFF", 3)}},
       State::Done,
       std::string("a\0\xFF", 3)},
      {"no property: no text of that kind", {{Step::Refuse}}, State::Refused, std::nullopt},
      {"a picture is no text", {{Step::Put, kPicture, "\x89PNG"}}, State::Refused, std::nullopt},
      {"pieces until the empty one",
       {{Step::Put, kIncr, "\x04"},
        {Step::Put, kText, "ab"},
        {Step::Put, kText, "cd"},
        {Step::Put, kText, ""}},
       State::Done,
       "abcd"},
      {"pieces, then nothing more in time",
       {{Step::Put, kIncr, ""}, {Step::Put, kText, "ab"}, {Step::Fail}},
       State::Failed,
       std::nullopt},
      {"INCR, then at once the end",
       {{Step::Put, kIncr, ""}, {Step::Put, kText, ""}},
       State::Done,
       ""},
      {"pieces of a picture",
       {{Step::Put, kIncr, ""}, {Step::Put, kPicture, "x"}, {Step::Put, kPicture, ""}},
       State::Refused,
       std::nullopt},
      {"a piece of another type amid the text",
       {{Step::Put, kIncr, ""}, {Step::Put, kText, "a"}, {Step::Put, kPicture, "b"}},
       State::Refused,
       std::nullopt},
      {"the owner gone before it answers", {{Step::Fail}}, State::Failed, std::nullopt},
      {"nothing after the answer counts",
       {{Step::Put, kText, "a"}, {Step::Put, kText, "b"}, {Step::Refuse}, {Step::Fail}},
       State::Done,
       "a"},
      {"a stray refusal while pieces come",
       {{Step::Put, kIncr, ""}, {Step::Refuse}, {Step::Put, kText, "x"}, {Step::Put, kText, ""}},
       State::Done,
       "x"},
      {"one piece beyond the limit is cut", {{Step::Put, kText, "abcdef"}}, State::Done, "abcd", 4},
      {"pieces beyond the limit end it there",
       {{Step::Put, kIncr, ""}, {Step::Put, kText, "abc"}, {Step::Put, kText, "def"}},
       State::Done,
       "abcd",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionTransfer transfer(kText, kIncr, c.limit);
    // Steps that follow a final state are still played, which is how late calls are shown to
    // change nothing.
    for (const Step& step : c.steps) {
      if (step.kind == Step::Put) transfer.Received(step.type, step.bytes);
      if (step.kind == Step::Refuse) transfer.Refused();
      if (step.kind == Step::Fail) transfer.Fail();
    }
    EXPECT_EQ(transfer.Now(), c.state);
    EXPECT_EQ(transfer.Value(), c.value);
  }
}

// A marker a password manager sets may come as its own type or as text: any type is taken,
// still in pieces after INCR.
TEST(SelectionTransfer, AnAnswerOfAnyTypeWhenNoneIsAskedFor) {
  // The INCR atom is passed even though any type will do, since an announcement must still be told
  // apart from an answer.
  SelectionTransfer once(0, kIncr);
  once.Received(kPicture, "secret");
  EXPECT_EQ(once.Value(), "secret");
  SelectionTransfer pieces(0, kIncr);
  pieces.Received(kIncr, "");
  pieces.Received(kText, "sec");
  // The type may change between pieces here; with kText asked for, the same change ends in
  // Refused.
  pieces.Received(kPicture, "ret");
  pieces.Received(kText, "");
  EXPECT_EQ(pieces.Value(), "secret");
}

TEST(SelectionTransfer, TargetsAreReadOneLongEach) {
  // As Xlib hands an answer of 32-bit items: each in a long, whatever a long's size.
  auto bytes = [](std::vector<long> items, std::size_t cut = 0) {
    std::string out(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(long));
    // Cutting one byte from two items leaves the second a byte short of a whole long.
    return out.substr(0, out.size() - cut);
  };
  using Atoms = std::vector<SelectionTransfer::Atom>;
  EXPECT_EQ(backends::AtomsOf(""), Atoms{});
  EXPECT_EQ(backends::AtomsOf(bytes({42})), Atoms{42});
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(backends::AtomsOf(bytes({7, 0x1FFFFFFF, 3})), (Atoms{7, 0x1FFFFFFF, 3}));
  // A piece of an item at the end is no atom.
  EXPECT_EQ(backends::AtomsOf(bytes({7, 8}, 1)), Atoms{7});
}

TEST(SelectionTransfer, LatinOneTextBecomesUtf8) {
  EXPECT_EQ(backends::Utf8FromLatin1("plain"), "plain");
  // A Latin-1 byte is its own code point, so E9 becomes the two bytes C3 A9.
  EXPECT_EQ(backends::Utf8FromLatin1("caf\xE9"), "café");
  EXPECT_EQ(backends::Utf8FromLatin1("\xA9\xFF"), "©ÿ");
  // The explicit length keeps the zero byte; built from the bare literal, both strings would be
  // empty.
  EXPECT_EQ(backends::Utf8FromLatin1(std::string("\0", 1)), std::string("\0", 1));
}

}  // namespace
