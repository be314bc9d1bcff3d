// Which copies other applications make count as a Ctrl+C, where only the copies are seen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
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

// These helpers name the combinations of SeenCopy's fields: the text, then the flag for a marked
// copy, then the one for a copy also seen as keys.
SeenCopy Text(const std::string& text) { return {text, false, false}; }
SeenCopy Secret(std::optional<std::string> text) { return {std::move(text), true, false}; }
SeenCopy Keyed(const std::string& text) { return {text, false, true}; }
// No text at all, which differs from an empty text: the first leaves the remembered copy alone,
// the second clears it.
SeenCopy Unread() { return {std::nullopt, false, false}; }

// Compare two cases to see what is remembered. After Secret("hunter2") and Unread(), an unmarked
// "hunter2" is still the old copy and does not count; after Secret("hunter2") and Secret(""), the
// memory is cleared and the same text counts.
TEST(CopyCount, OnlyANewWordReadWholeAndUnmarkedCounts) {
  const std::vector<std::pair<std::string, std::vector<Step>>> cases = {
      {"a word, then another, then the first again",
       {{Text("apple"), true}, {Text("pear"), true}, {Text("apple"), true}}},
      {"the compositor taking a copy over (the same text) is no new copy",
       {{Text("apple"), true}, {Text("apple"), false}}},
      {"a copy seen as keys is looked up for those, and its take-over is no copy",
       {{Keyed("apple"), false}, {Text("apple"), false}, {Text("pear"), true}}},
      {"a password manager's copies, marked, never count; nor their take-over without the mark",
       {{Secret("hunter2"), false},
        {Text("hunter2"), false},
        {Secret("alice"), false},
        {Text("alice"), false}}},
      {"an unmarked copy of a word once copied secret counts",
       {{Secret("hunter2"), false}, {Secret(""), false}, {Text("hunter2"), true}}},
      {"a marked copy whose source went away before it was read is still secret",
       {{Text("apple"), true}, {Secret(std::nullopt), false}, {Text("pear"), true}}},
      {"a copy not read whole is no copy, and is not the last copy either",
       {{Text("apple"), true}, {Unread(), false}, {Text("apple"), false}}},
      {"a secret copy's owner gone before it was read, then the copy taken over unmarked",
       {{Secret("hunter2"), false}, {Unread(), false}, {Text("hunter2"), false}}},
      {"an empty copy is a clearing, not a word, and clears the last copy",
       {{Text("apple"), true}, {Text(""), false}, {Text(""), false}, {Text("apple"), true}}},
      {"a password manager clearing, then quitting, makes no lookup",
       {{Secret("hunter2"), false}, {Secret(""), false}, {Text(""), false}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    // A new counter for each case, kept through its steps, since each answer depends on the copies
    // before it.
    CopyCount count;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(count.Counts(steps[i].copy), steps[i].counts) << "copy " << i;
    }
  }
}

}  // namespace
