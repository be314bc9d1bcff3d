// Which addresses the page pane may go to, whoever asks (a link, a script, a new-window request
// opened in the pane): the web and the engine's own blank and error pages, nothing that reaches
// the disk, another program or a script of its own.
#pragma once

#include <string_view>

namespace backends {

// The engine behind the pane; the one difference between them is stated where it is made.
enum class PageEngine { WebKit, WebBrowserControl };

// By the address's scheme (RFC 3986: a letter, then letters, digits, '+', '-', '.', up to the
// first ':'), compared without regard to case; an address with no scheme is refused.
bool NavigationAllowed(std::string_view url, PageEngine engine);

}  // namespace backends
