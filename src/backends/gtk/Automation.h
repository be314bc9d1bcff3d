// The page's objects for the program's automation calls (the document, its body, ...), reached by
// property name through scripts run in a world of the program's own, which the page's scripts
// cannot see.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "browser/Ole.h"

namespace gtkbackend {

// The pane's view for as long as it has one: a liveness token. The pane holds the one strong
// reference and drops it with the view; the page objects it hands out hold weak ones, so that
// an object the program keeps after the view has gone answers "disconnected" instead of
// reaching a freed view.
using LiveView = std::shared_ptr<WebKitWebView* const>;

// The document `view` shows, as an automation object.
std::shared_ptr<ole::IDispatch> PageDocument(const LiveView& view);

}  // namespace gtkbackend
