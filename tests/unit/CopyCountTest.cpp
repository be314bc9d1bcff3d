// Which copies other applications make count as a Ctrl+C, where only the copies are seen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backends/common/CopyCount.h"

namespace {

using backends::CopyCount;
using backends::SeenCopy;

// One copy in a history and whether it should count, given the copies before it in the same case.
struct Step {
  SeenCopy copy;
  bool counts;
};

SeenCopy Text(const std::string& text) { return {text, false, false}; }
// The compositor keeping the last copy alive, in the one form it saved.
SeenCopy Kept(const std::string& text) { return {text, false, false, true}; }
SeenCopy Secret(std::optional<std::string> text) { return {std::move(text), true, false}; }
SeenCopy Keyed(const std::string& text) { return {text, false, true}; }
SeenCopy Unread() { return {std::nullopt, false, false}; }

TEST(CopyCount, EveryCopyOfAWordReadWholeAndUnmarkedCountsButNotItsKeepingAlive) {
  const std::vector<std::pair<std::string, std::vector<Step>>> cases = {
      {"a word, then another, then the first again",
       {{Text("apple"), true}, {Text("pear"), true}, {Text("apple"), true}}},
      {"the same word copied again, in the same or another application",
       {{Text("apple"), true}, {Text("apple"), true}, {Text("apple"), true}}},
      {"the compositor keeping the copy alive after its application quit is no new copy",
       {{Text("apple"), true}, {Kept("apple"), false}, {Text("apple"), true}}},
      {"a copy in one text form with a new text is a copy (an application that offers one)",
       {{Text("apple"), true}, {Kept("pear"), true}}},
      {"a copy seen as keys is looked up for those, and its keeping alive is no copy",
       {{Keyed("apple"), false}, {Kept("apple"), false}, {Text("pear"), true}}},
      {"a password manager's copies, marked, never count; nor their keeping alive unmarked",
       {{Secret("hunter2"), false},
        {Kept("hunter2"), false},
        {Secret("alice"), false},
        {Kept("alice"), false}}},
      {"an unmarked copy of a word once copied secret counts",
       {{Secret("hunter2"), false}, {Secret(""), false}, {Text("hunter2"), true}}},
      {"the same text copied by an application that does not mark it counts",
       {{Secret("hunter2"), false}, {Text("hunter2"), true}}},
      {"a marked copy whose source went away before it was read is still secret",
       {{Text("apple"), true}, {Secret(std::nullopt), false}, {Text("pear"), true}}},
      {"a copy not read whole is no copy, and is not the last copy either",
       {{Text("apple"), true}, {Unread(), false}, {Kept("apple"), false}}},
      {"a secret copy's owner gone before it was read, then the copy kept alive unmarked",
       {{Secret("hunter2"), false}, {Unread(), false}, {Kept("hunter2"), false}}},
      {"an empty copy is a clearing, not a word, and clears the last copy",
       {{Text("apple"), true}, {Text(""), false}, {Text(""), false}, {Kept("apple"), true}}},
      {"a password manager clearing, then quitting, makes no lookup",
       {{Secret("hunter2"), false}, {Secret(""), false}, {Kept(""), false}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    CopyCount count;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(count.Counts(steps[i].copy), steps[i].counts) << "copy " << i;
    }
  }
}

// The forms seen offered, as measured: mutter 43 on XWayland and over Wayland, wl-copy,
// GTK 3 and a password manager's copy.
TEST(CopyCount, AKeptCopyIsOneTextFormAlone) {
  using Forms = std::vector<std::string>;
  const std::vector<std::tuple<const char*, Forms, bool>> cases = {
      {"mutter's kept copy on XWayland",
       {"text/plain;charset=utf-8", "UTF8_STRING", "TARGETS", "TIMESTAMP"},
       true},
      {"mutter's kept copy over Wayland", {"text/plain;charset=utf-8"}, true},
      {"a kept copy saved as plain text", {"text/plain", "TARGETS", "TIMESTAMP"}, true},
      {"wl-copy",
       {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8", "text/plain", "TARGETS",
        "TIMESTAMP"},
       false},
      {"GTK 3 on X",
       {"TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "UTF8_STRING", "COMPOUND_TEXT", "TEXT",
        "STRING", "text/plain;charset=utf-8", "text/plain"},
       false},
      {"a marked copy", {"text/plain;charset=utf-8", "x-kde-passwordManagerHint"}, false},
      {"a picture", {"image/png", "TARGETS"}, false},
      {"no forms at all (no answer)", {}, false},
  };
  for (const auto& [name, forms, kept] : cases) {
    EXPECT_EQ(backends::KeptForms(forms), kept) << name;
  }
}

}  // namespace
