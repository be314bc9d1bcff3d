/* A GTK application that copies as a password manager does: its window "Marked source" puts
 * the text on the clipboard on Ctrl+C, beside the markers given, and prints "copied" with the
 * time in microseconds (and "focused" each time it gets the keyboard). Native
 * on Wayland with GDK_BACKEND=wayland, an X client with GDK_BACKEND=x11.
 *
 *   marked_copy TEXT [TARGET=VALUE]...
 */
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char* text;
static char** markers;
static int marker_count;

static void Get(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer unused) {
  (void)clipboard;
  (void)unused;
  if (info == 0) {
    gtk_selection_data_set_text(data, text, -1);
    return;
  }
  const char* value = strchr(markers[info - 1], '=') + 1;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)value,
                         (gint)strlen(value));
}

static void Forget(GtkClipboard* clipboard, gpointer unused) {
  (void)clipboard;
  (void)unused;
}

static gboolean OnFocus(GtkWidget* window, GdkEvent* event, gpointer unused) {
  (void)window;
  (void)event;
  (void)unused;
  printf("focused\n");
  fflush(stdout);
  return FALSE;
}

static gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer unused) {
  (void)unused;
  if ((event->state & GDK_CONTROL_MASK) == 0 || gdk_keyval_to_lower(event->keyval) != GDK_KEY_c) {
    return FALSE;
  }
  GtkTargetList* list = gtk_target_list_new(NULL, 0);
  gtk_target_list_add_text_targets(list, 0);
  for (int i = 0; i < marker_count; ++i) {
    char name[256];
    g_strlcpy(name, markers[i], sizeof name);
    *strchr(name, '=') = '\0';
    gtk_target_list_add(list, gdk_atom_intern(name, FALSE), 0, (guint)i + 1);
  }
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_widget_get_clipboard(window, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_with_data(clipboard, targets, (guint)count, Get, Forget, NULL);
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  /* When, on the clock the tests' own time.monotonic() reads. */
  printf("copied %" G_GINT64_FORMAT "\n", g_get_monotonic_time());
  fflush(stdout);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  text = argv[1];
  markers = argv + 2;
  marker_count = argc - 2;
  for (int i = 0; i < marker_count; ++i) {
    if (strchr(markers[i], '=') == NULL) return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Marked source");
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 60);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), NULL);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
