// What the page pane says where it can show no page at all, in the program's language and then
// in English, as the engine's crash notice does: a plain label, which a screen reader reads as
// the pane's text.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace gtkbackend {

// A new label saying `text`, with `detail` (the system's own words, if any) below it in small
// print.
GtkWidget* NewPaneNotice(const std::string& text, const std::string& detail);

// The system refuses the engine's sandbox, so no engine is made.
extern const char* const kSandboxRefusedNotice;
// The engine's web process died as it started, twice in a row, so it is not started again.
extern const char* const kEngineFailsNotice;

}  // namespace gtkbackend
