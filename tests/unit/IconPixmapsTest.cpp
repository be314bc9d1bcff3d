// The icon as a D-Bus notification-area host takes it: every size of the ICO file, each as
// ARGB32 in network byte order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/IconPixmaps.h"
#include "forms/Resources.h"

namespace {

std::string Little(std::uint32_t value, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

struct Entry {
  std::uint32_t Size;
  std::uint32_t Offset;
};

// An ICO header and directory; `count` may claim more entries than are written.
std::string Directory(std::uint32_t type, std::uint32_t count, const std::vector<Entry>& entries) {
  std::string ico = Little(0, 2) + Little(type, 2) + Little(count, 2);
  for (const Entry& e : entries) {
    // 16 × 16, no palette, one plane, 32 bits.
    ico += std::string("\x10\x10\x00\x00", 4) + Little(1, 2) + Little(32, 2) + Little(e.Size, 4) +
           Little(e.Offset, 4);
  }
  return ico;
}

TEST(SplitIco, EachImageOfTheProgramsIconBecomesAFileOfItsOwn) {
  std::string_view ico = forms::FindResource("MAINICON");
  std::vector<std::string> images = backends::SplitIco(ico);
  ASSERT_EQ(images.size(), 2U);
  const std::vector<int> widths = {32, 16};
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& image = images[i];
    std::string_view entry = ico.substr(6 + 16 * i, 16);
    auto size = static_cast<unsigned char>(entry[8]) | static_cast<unsigned char>(entry[9]) << 8;
    auto offset = static_cast<unsigned char>(entry[12]) | static_cast<unsigned char>(entry[13])
                                                              << 8;
    EXPECT_EQ(image.substr(0, 6), Little(0, 2) + Little(1, 2) + Little(1, 2));
    // The same directory entry, its data now right after it.
    EXPECT_EQ(image.substr(6, 12), entry.substr(0, 12));
    EXPECT_EQ(image.substr(18, 4), Little(22, 4));
    EXPECT_EQ(image.substr(22), ico.substr(offset, size));
    EXPECT_EQ(static_cast<unsigned char>(image[6]), widths[i]);
  }
}

TEST(SplitIco, LeavesOutWhatIsNoIconAndEntriesWhoseDataLieOutsideTheFile) {
  const std::string data(40, 'x');
  const std::size_t one = 6 + 16;  // where the data of a one-entry file start
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {Directory(1, 0, {}).substr(0, 5), 0},
      {Directory(1, 0, {}), 0},
      {"\x01" + Directory(1, 1, {{40, one}}).substr(1) + data, 0},  // reserved word not zero
      {Directory(3, 1, {{40, one}}) + data, 0},
      {Directory(1, 1, {{40, one}}) + data, 1},
      {Directory(2, 1, {{40, one}}) + data, 1},  // a cursor
      {Directory(1, 1, {{41, one}}) + data, 0},
      {Directory(1, 1, {{40, one + 1}}) + data, 0},
      {Directory(1, 1, {{0, one}}) + data, 0},
      {Directory(1, 1, {{0xFFFFFFFF, one}}) + data, 0},
      {Directory(1, 1, {{1, 0xFFFFFFFF}}) + data, 0},
      // A directory that claims more entries than it holds.
      {Directory(1, 3, {{40, one}}) + data, 1},
      // A bad entry between good ones.
      {Directory(1, 3, {{8, 6 + 48}, {8, 999}, {8, 6 + 48 + 8}}) + std::string(16, 'y'), 2},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(backends::SplitIco(cases[i].first).size(), cases[i].second) << "case " << i;
  }
  std::vector<std::string> images =
      backends::SplitIco(Directory(1, 2, {{4, 6 + 32}, {4, 6 + 32 + 4}}) + "aaaabbbb");
  ASSERT_EQ(images.size(), 2U);
  EXPECT_EQ(images[0].substr(22), "aaaa");
  EXPECT_EQ(images[1].substr(22), "bbbb");
}

TEST(ArgbNetworkOrder, PutsAlphaFirstSkipsRowPaddingAndMakesThreeChannelsOpaque) {
  // 2 × 2 RGBA, rows 12 bytes apart (4 of padding).
  const std::vector<std::uint8_t> rgba = {1, 2,  3,  4,  5,  6,  7,  8,  0xEE, 0xEE, 0xEE, 0xEE,
                                          9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(backends::ArgbNetworkOrder(rgba.data(), 2, 2, 12, 4),
            (std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}));
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
  EXPECT_EQ(backends::ArgbNetworkOrder(rgb.data(), 2, 1, 8, 3),
            (std::vector<std::uint8_t>{0xFF, 1, 2, 3, 0xFF, 4, 5, 6}));
  EXPECT_TRUE(backends::ArgbNetworkOrder(rgba.data(), 2, 2, 12, 2).empty());
  EXPECT_TRUE(backends::ArgbNetworkOrder(rgba.data(), 0, 2, 12, 4).empty());
}

}  // namespace
