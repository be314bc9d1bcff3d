// What the page engine is allowed and asked to do: an ephemeral, sandboxed context (nothing
// stored on disk) caching for one document at a time, and views that keep navigation inside
// the pane and offer nothing that opens windows or saves files.
#pragma once

#include <webkit2/webkit2.h>

#include "backends/gtk/Backend.h"

namespace gtkbackend {

GObjectRef<WebKitWebContext> CreateContext();
// A view of `context`, its settings and its policies set; floating, as a new widget is.
WebKitWebView* CreateRestrictedView(WebKitWebContext* context);

}  // namespace gtkbackend
