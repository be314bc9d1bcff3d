// Which addresses the page pane may go to, on either engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/common/NavigationPolicy.h"

namespace {

using backends::NavigationAllowed;
using backends::PageEngine;

// Runs one table of addresses through NavigationAllowed for both page engines. The scheme in front
// of the first colon decides, compared without regard to case, so even a bare "http:" passes while
// "https" without a colon does not. The engines differ in one scheme only, res, which the
// WebBrowser control may open and WebKit may not. Whatever is not on the list is refused, unknown
// schemes included.
TEST(NavigationPolicy, TheWebAndTheEnginesOwnPagesOnlyWhateverTheCase) {
  struct Case {
    std::string url;
    bool webKit;
    bool webBrowserControl;
  };
  // Nothing is trimmed or repaired before the scheme is read: a leading space or tab, a leading
  // digit, or a line break inside the name makes the address unacceptable. The NUL row gives its
  // length of 10, so the bytes after "http" reach the check too.
  const std::vector<Case> cases = {
      {"https://tw.dictionary.search.yahoo.com/search?p=%E8%98%8B", true, true},
      {"http://127.0.0.1:8080/search?p=x", true, true},
      {"HTTPS://EXAMPLE.TEST/", true, true},
      {"about:blank", true, true},
      {"data:text/html,<b>x</b>", true, true},
      {"http:", true, true},
      // The WebBrowser control's own error pages; WebKit has none there.
      {"res://ieframe.dll/dnserror.htm", false, true},
      {"RES://ieframe.dll/navcancl.htm", false, true},
      {"javascript:alert(1)", false, false},
      {"JavaScript:void(0)", false, false},
      {"vbscript:msgbox(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"FILE://C:/Windows/win.ini", false, false},
      {"ftp://example.test/", false, false},
      {"mailto:someone@example.test", false, false},
      {"ms-settings:", false, false},
      {"blob:https://example.test/1", false, false},
      {"view-source:https://example.test/", false, false},
      // No scheme, or not one: never a page of the web.
      {"", false, false},
      {":", false, false},
      {"https", false, false},
      {"//example.test/", false, false},
      {"/etc/passwd", false, false},
      {" https://example.test/", false, false},
      {"\thttps://example.test/", false, false},
      {"1http://example.test/", false, false},
      {"ht tp://example.test/", false, false},
      {"htt\xC3\xA9p://example.test/", false, false},
      {std::string("http\0s://x", 10), false, false},
      {"java\nscript:alert(1)", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NavigationAllowed(c.url, PageEngine::WebKit), c.webKit) << c.url;
    EXPECT_EQ(NavigationAllowed(c.url, PageEngine::WebBrowserControl), c.webBrowserControl)
        << c.url;
  }
}

}  // namespace
