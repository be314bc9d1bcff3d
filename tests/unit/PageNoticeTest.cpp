// What a screen reader hears of a page: the term as the dictionary received it, and the title.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "backends/common/PageNotice.h"

namespace {

TEST(PageNotice, TheTermIsTheSearchParameterDecoded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://tw.dictionary.search.yahoo.com/search?p=apple", "apple"},
      {"http://127.0.0.1:18765/search?p=%E8%98%8B%E6%9E%9C", "蘋果"},
      {"http://h/search?p=R%26D%20%231", "R&D #1"},
      {"http://h/search?p=", ""},
      {"http://h/search?q=1&p=a%2", "a%2"},  // a cut escape is kept as it came
      {"http://h/search?p=a+b", "a+b"},
      {"http://h/search?x=1&p=pear#top", "pear"},
      {"http://h/search?top=1", ""},
      {"about:blank", ""},
  };
  for (const auto& [url, term] : cases) EXPECT_EQ(backends::SearchTermOf(url), term) << url;
}

TEST(PageNotice, SaysTheTermAndATitleThatAddsToIt) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"apple", "apple - 字典", "查字典：apple，apple - 字典"},
      {"apple", "apple", "查字典：apple"},
      {"apple", "", "查字典：apple"},
      {"", "空白", "查字典：空白"},
      {"", "", "查字典："},
  };
  for (const auto& [term, title, text] : cases) {
    EXPECT_EQ(backends::PageNoticeText(term, title), text) << term << " / " << title;
  }
}

}  // namespace
