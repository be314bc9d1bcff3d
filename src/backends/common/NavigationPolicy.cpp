#include "backends/common/NavigationPolicy.h"

#include <string>

namespace backends {
namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool NavigationAllowed(std::string_view url, PageEngine engine) {
  std::string scheme;
  std::size_t i = 0;
  for (; i < url.size() && url[i] != ':'; ++i) {
    char c = url[i];
    bool valid =
        Letter(c) || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!valid) return false;
    scheme += Lower(c);
  }
  if (i == url.size() || scheme.empty()) return false;
  // The dictionary's pages, and what they embed or the engine shows in between.
  if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data") return true;
  // The WebBrowser control draws its own error and navigation-cancelled pages from
  // res://ieframe.dll (a dictionary that cannot be reached is shown as such); WebKit has no such
  // scheme and draws its errors itself.
  if (scheme == "res") return engine == PageEngine::WebBrowserControl;
  // Refused everywhere, among the rest: file: (the disk), javascript: and vbscript:. A script
  // address is no page but a script run in whatever page the pane shows, whichever frame asked
  // for it; the program itself never needs one (it scrolls through the document's properties).
  return false;
}

}  // namespace backends
