// The lock file a mutex name becomes: never outside its directory, never shared by two names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "backends/common/LockFileName.h"

namespace {

TEST(LockFileName, KeepsSafeBytesAndEncodesEveryOtherSoNoNameLeavesTheDirectory) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Vellumi v1.0", "Vellumi%20v1.0.lock"},
      {"A-Z_a.z09", "A-Z_a.z09.lock"},
      {"tilde~", "tilde%7E.lock"},
      {"a/b", "a%2Fb.lock"},
      {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd.lock"},
      {"..", "...lock"},
      {".", "..lock"},
      {"", ".lock"},
      {"Global\\Vellumi", "Global%5CVellumi.lock"},
      // '%' itself is encoded, so an encoded-looking name is another file.
      {"100%", "100%25.lock"},
      {"a%2Fb", "a%252Fb.lock"},
      {"蘋果", "%E8%98%8B%E6%9E%9C.lock"},
      {"\xFF\x80", "%FF%80.lock"},
      {std::string("a\0b", 3), "a%00b.lock"},
      {"two\nlines", "two%0Alines.lock"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(backends::LockFileName(name), file) << name;
}

}  // namespace
