// The form window: a top-level GTK window whose client area holds the controls at the places
// the form gives them, and the window calls the program and the tray icon make of it.
#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "backends/gtk/Backend.h"

namespace gtkbackend {
namespace {

// The form's client area: a fixed layout exactly the size the form gives it. What its children
// would like (a page's whole height, once its web process is gone) must never grow a window
// the user cannot resize; children beyond it are clipped, as on Windows.
struct ClientArea {
  GtkFixed parent;
};
struct ClientAreaClass {
  GtkFixedClass parent;
};

// NOLINTNEXTLINE: GLib's type boilerplate
G_DEFINE_TYPE(ClientArea, client_area, GTK_TYPE_FIXED)

// Nothing of its own: the size request, which GTK adds to both figures, is the whole answer.
void ClientAreaMeasure(GtkWidget* /*widget*/, gint* minimum, gint* natural) {
  *minimum = 0;
  *natural = 0;
}

void client_area_class_init(ClientAreaClass* type) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = ClientAreaMeasure;
  widget->get_preferred_height = ClientAreaMeasure;
}

void client_area_init(ClientArea* /*area*/) {}
}  // namespace

FormWindow::FormWindow() {
  EnsureToolkit();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_style_context_add_class(gtk_widget_get_style_context(window_), "vellumi");
  fixed_ = GTK_WIDGET(g_object_new(client_area_get_type(), nullptr));
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
}

FormWindow::~FormWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

FormWindow* FormWindow::FromHandle(HWND handle) { return reinterpret_cast<FormWindow*>(handle); }

void FormWindow::Apply(const forms::FormLook& look) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, look.Caption.c_str());
  gtk_widget_set_size_request(fixed_, look.ClientWidth, look.ClientHeight);
  gtk_window_set_resizable(window, look.Sizeable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, look.StayOnTop ? TRUE : FALSE);
  gtk_window_set_position(window, look.ScreenCenter ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  AddStyle(window_, "window.vellumi { background-color: " + CssColor(look.Color) + "; }");
  gtk_widget_realize(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE;
  if (look.Sizeable) functions |= GDK_FUNC_RESIZE;
  if (look.Sizeable) decorations |= GDK_DECOR_RESIZEH;
  if (look.SystemMenu) decorations |= GDK_DECOR_MENU;
  if (look.Minimize) functions |= GDK_FUNC_MINIMIZE;
  if (look.Minimize) decorations |= GDK_DECOR_MINIMIZE;
  if (look.Maximize) functions |= GDK_FUNC_MAXIMIZE;
  if (look.Maximize) decorations |= GDK_DECOR_MAXIMIZE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  gdk_window_set_decorations(gdk, static_cast<GdkWMDecoration>(decorations));
}

void FormWindow::SetIcon(std::string_view ico) {
  GObjectRef<GdkPixbuf> icon = PixbufFromIco(ico);
  if (icon.get() == nullptr) return;
  GObjectRef<GdkPixbuf> small(gdk_pixbuf_scale_simple(icon.get(), 16, 16, GDK_INTERP_BILINEAR));
  g_autoptr(GList) list = g_list_append(nullptr, icon.get());
  list = g_list_append(list, small.get());
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
}

void FormWindow::SetTabOrder(const std::vector<forms::ControlPeer*>& order) {
  g_autoptr(GList) chain = nullptr;
  for (forms::ControlPeer* peer : order) {
    auto it = widgets_.find(peer);
    if (it != widgets_.end()) chain = g_list_append(chain, it->second);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void FormWindow::Adopt(const forms::ControlPeer* peer, GtkWidget* widget) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "vellumi-control");
  gtk_fixed_put(GTK_FIXED(fixed_), widget, 0, 0);
  widgets_[peer] = widget;
}

void FormWindow::Forget(const forms::ControlPeer* peer) {
  auto it = widgets_.find(peer);
  if (it == widgets_.end()) return;
  places_.erase(it->second);
  widgets_.erase(it);
}

void FormWindow::Place(GtkWidget* child, const forms::Rect& bounds) {
  places_[child] = bounds;
  if (gtk_widget_get_parent(child) == fixed_) {
    gtk_fixed_move(GTK_FIXED(fixed_), child, bounds.Left, bounds.Top);
  }
  gtk_widget_set_size_request(child, bounds.Width, bounds.Height);
}

// A hidden control leaves the client area altogether: assistive technologies list every child
// of a container, shown or not, and the hidden button that carries the clipboard lookup is no
// control anyone should be offered. Its owner's reference keeps it meanwhile.
void FormWindow::Show(GtkWidget* child, bool shown) {
  bool inside = gtk_widget_get_parent(child) == fixed_;
  if (shown && !inside) {
    const forms::Rect& at = places_[child];
    gtk_fixed_put(GTK_FIXED(fixed_), child, at.Left, at.Top);
  } else if (!shown && inside) {
    gtk_container_remove(GTK_CONTAINER(fixed_), child);
  }
  gtk_widget_set_visible(child, shown);
}

void FormWindow::Show() {
  gtk_widget_show(fixed_);
  gtk_widget_show(window_);
}

bool FormWindow::IsShown() const {
  return !hidden_ && gtk_widget_get_visible(window_) &&
         (gdk_window_get_state(gtk_widget_get_window(window_)) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

void FormWindow::HideMinimized() {
  hidden_ = true;
  gtk_widget_hide(window_);
}

void FormWindow::BringBack() {
  // Un-minimise first: a window shown while GTK (3.24) still thinks it iconified maps iconic.
  gtk_window_deiconify(GTK_WINDOW(window_));
  if (hidden_) {
    hidden_ = false;
    gtk_widget_show(window_);
  }
}

void FormWindow::RestoreActivate() {
  BringBack();
  // Under a Wayland compositor the token is what lets the window take the focus; an X
  // server's window manager goes by the click's time as ever.
  std::string token = std::exchange(activationToken_, {});
  if (!token.empty() && g_getenv("WAYLAND_DISPLAY") != nullptr) {
    gtk_window_set_startup_id(GTK_WINDOW(window_), token.c_str());
  }
  gtk_window_present(GTK_WINDOW(window_));
}

void FormWindow::ShowHidden() {
  if (hidden_) RestoreWithoutActivating();
}

bool FormWindow::RestoreWithoutActivating() {
  bool wasShown = IsShown();
  if (wasShown) return true;
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
  BringBack();
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), TRUE);
  return false;
}

gboolean FormWindow::OnDelete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  static_cast<FormWindow*>(self)->OnCloseRequest();
  return TRUE;
}

gboolean FormWindow::OnWindowState(GtkWidget* /*widget*/, GdkEventWindowState* event,
                                   gpointer self) {
  auto* form = static_cast<FormWindow*>(self);
  bool minimised = (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
                   (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimised && !form->hidden_ && form->OnMinimized) form->OnMinimized();
  return FALSE;
}

}  // namespace gtkbackend
