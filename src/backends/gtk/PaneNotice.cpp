/*
 * Holds the two bilingual notices and builds the label that WebPane's ShowNotice puts in the pane
 * when the engine is refused or given up.
 */
#include "backends/gtk/PaneNotice.h"

namespace gtkbackend {

const char* const kSandboxRefusedNotice =
    "無法顯示網頁：系統不允許網頁引擎的沙箱（非特權使用者命名空間）。"
    "請系統管理員允許非特權使用者命名空間，再重新開啟本程式。\n\n"
    "Pages cannot be shown: the system refuses the page engine's sandbox (unprivileged user "
    "namespaces). Ask the administrator to allow unprivileged user namespaces, then start the "
    "program again.";

const char* const kEngineFailsNotice =
    "無法顯示網頁：網頁引擎連續兩次一啟動就停止，所以不再啟動它。"
    "排除原因（例如顯示卡驅動程式）後，請重新開啟本程式。\n\n"
    "Pages cannot be shown: the page engine stopped as it started, twice in a row, so it is not "
    "started again. Start the program again once the cause (a graphics driver, say) is fixed.";

GtkWidget* NewPaneNotice(const std::string& text, const std::string& detail) {
  // Escaped before any tag is added: a raw < or & in bubblewrap's words would make the markup fail
  // to parse.
  g_autofree gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string markup = escaped;
  if (!detail.empty()) {
    g_autofree gchar* small = g_markup_escape_text(detail.c_str(), -1);
    markup += std::string("\n\n<small>") + small + "</small>";
  }
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // A word wider than the pane, such as a long path in the detail, is broken rather than widening
  // the label.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  gtk_widget_set_margin_start(label, 12);
  gtk_widget_set_margin_end(label, 12);
  gtk_widget_set_margin_top(label, 12);
  // Returned floating and not yet shown: the container it is added to takes ownership, and the
  // caller shows it.
  return label;
}

}  // namespace gtkbackend
