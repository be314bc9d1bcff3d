/*
 * Supplies both parts of the notice: SearchTermOf takes the term out of a search URL, and
 * PageNoticeText joins a term with a page title.
 */
#include "backends/common/PageNotice.h"

namespace backends {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the '%'; otherwise the '%' is copied as it stands, so
    // "%zz", or a "%4" at the end, stays unchanged.
    int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string SearchTermOf(std::string_view url) {
  std::size_t query = url.find('?');
  if (query == std::string_view::npos) return "";
  std::string_view rest = url.substr(query + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    std::string_view pair = rest.substr(0, rest.find('&'));
    if (pair.starts_with("p=")) return PercentDecoded(pair.substr(2));
    // The last pair has no '&' after it to drop, and removing more characters than are left would
    // be undefined.
    rest.remove_prefix(pair.size() == rest.size() ? pair.size() : pair.size() + 1);
  }
  return "";
}

std::string PageNoticeText(std::string_view term, std::string_view title) {
  std::string text = "查字典：";
  text += term;
  if (!title.empty() && title != term) {
    if (!term.empty()) text += "，";
    text += title;
  }
  return text;
}

}  // namespace backends
