// Texts compared in a test: a mismatch says each side's size and where they first differ, with
// a few bytes of each from there, not the whole texts, which for a copy of a megabyte would
// bury the failure under it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace testtext {

inline std::string Excerpt(const std::string& text, std::size_t from) {
  constexpr std::size_t kShown = 24;
  std::string shown = testing::PrintToString(text.substr(from, kShown));
  return from + kShown < text.size() ? shown + "..." : shown;
}

inline std::string Describe(const std::optional<std::string>& text, std::size_t from) {
  if (!text) return "no text";
  return std::to_string(text->size()) + " bytes, from byte " + std::to_string(from) + ": " +
         Excerpt(*text, from);
}

// For EXPECT_PRED_FORMAT2(testtext::SameText, actual, expected); either side may be no text.
inline testing::AssertionResult SameText(const char* actualName, const char* expectedName,
                                         const std::optional<std::string>& actual,
                                         const std::optional<std::string>& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t from = 0;
  if (actual && expected) {
    std::size_t common = std::min(actual->size(), expected->size());
    while (from < common && (*actual)[from] == (*expected)[from]) ++from;
  }
  return testing::AssertionFailure()
         << actualName << " is not " << expectedName << "\n  " << actualName << ": "
         << Describe(actual, from) << "\n  " << expectedName << ": " << Describe(expected, from);
}

}  // namespace testtext
