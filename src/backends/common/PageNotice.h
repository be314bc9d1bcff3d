// What a screen reader is told when a page the program asked for has come: the word looked up
// (the search URL's term, as the dictionary received it) and the page's title, when the engine
// knows one by then.
#pragma once

#include <string>
#include <string_view>

namespace backends {

// The percent-decoded value of the URL's `p` query parameter ("" when it has none).
std::string SearchTermOf(std::string_view url);

// 「查字典：」, the term, then the title unless it is empty or says no more than the term.
std::string PageNoticeText(std::string_view term, std::string_view title);

}  // namespace backends
