// The GTK 3 platform: the form window, its controls, the timer and the message box.
#include <fontconfig/fontconfig.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/common/KeyChange.h"
#include "backends/gtk/GtkBackend.h"
#include "backends/gtk/X11Watch.h"
#include "forms/Resources.h"

namespace gtkbackend {
namespace {

// Windows metrics on the GTK theme: controls as small as the form lays them out. The tick is
// the theme's PNG: its SVG would load an SVG renderer into the process for that one glyph.
constexpr const char* kStyle = R"css(
window.vellumi { background-color: #f0f0f0; }
.vellumi-control { min-height: 0; min-width: 0; }
entry.vellumi-control { padding: 0 3px; }
button.vellumi-control { padding: 0 2px; }
checkbutton.vellumi-control { padding: 0; }
.vellumi-pane { background-color: #ffffff; }
checkbutton.vellumi-control check { margin: 0 3px 0 0; min-width: 13px; min-height: 13px; }
checkbutton.vellumi-control check:checked {
  -gtk-icon-source: -gtk-recolor(url("resource:///org/gtk/libgtk/theme/Adwaita/assets/check-symbolic.symbolic.png"));
}
)css";

// The value holds red in its lowest byte and blue in its third, the reverse of CSS order, so the
// bytes are written lowest first: 0x00F0C080 becomes "#80c0f0". The top byte is ignored.
std::string CssColor(std::uint32_t bgr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF,
                (bgr >> 16) & 0xFF);
  return buffer;
}

// Quotes a name for use inside a style sheet. A quote or backslash in it gets a backslash in
// front, since it would otherwise end the string early or swallow the next character: A"B becomes
// "A\"B".
std::string CssString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The provider goes on this widget's own context, so its children are not matched by the rules.
// Calls add up: an earlier provider stays in place, and where two set the same property the later
// one wins. The context keeps its own reference, so the local one may go at the end.
void AddStyle(GtkWidget* widget, const std::string& css) {
  GObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// GLib calls this from the main loop and not inside the signal handler itself, so ordinary code
// may run here.
gboolean OnTerminationSignal(gpointer /*data*/) {
  // The framework ends the way closing the window does, so the tray icon and the web process
  // go too.
  const std::function<void()>& request = forms::CurrentPlatform().OnQuitRequest;
  // With no handler set the signal is swallowed and the program goes on. The source stays
  // installed, so a second signal asks again.
  if (request) request();
  return G_SOURCE_CONTINUE;
}

// The form's client area: a fixed layout exactly the size the form gives it. What its children
// would like (a page's whole height, once its web process is gone) must never grow a window
// the user cannot resize; children beyond it are clipped, as on Windows.
struct ClientArea {
  // Must stay the first member: GObject casts between ClientArea and GtkFixed by using the same
  // address for both.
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

// GLib runs this once, before the first instance is made. GtkFixed's own measuring adds up the
// places and sizes of its children, so both directions have to be replaced.
void client_area_class_init(ClientAreaClass* type) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = ClientAreaMeasure;
  widget->get_preferred_height = ClientAreaMeasure;
}

// Empty, but G_DEFINE_TYPE declares it and refers to it by this name.
void client_area_init(ClientArea* /*area*/) {}

}  // namespace

// May be called from any entry point that needs GTK: the work is done on the first call and later
// ones return at once. The order inside matters, since the backend choice, the bus address and the
// fonts must all be in place before GTK initialises.
void EnsureToolkit() {
  static bool ready = false;
  if (ready) return;
  // Global key state and the XEmbed tray exist only on X11 (XWayland included).
  gdk_set_allowed_backends("x11");
  // With no session bus, GLib would start one of its own through the X server, leave it
  // running and write its address under HOME; the program needs none.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  // The resource is a fontconfig configuration, merged into the current one before GTK looks up
  // any font. It is copied into a std::string because the parser needs a terminating zero, which a
  // string_view does not promise; the temporary lives until the call returns.
  std::string_view fonts = forms::FindResource("FONTS");
  FcConfigParseAndLoadFromMemory(
      FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(std::string(fonts).c_str()), FcTrue);
  // The checking form returns FALSE where gtk_init would end the process with its own message,
  // which leaves room to name the display that failed.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "vellumi: cannot open the X display %s\n",
                 display != nullptr && display[0] != '\0' ? display : "(DISPLAY is not set)");
    std::exit(1);
  }
  // Added for the whole screen, so it reaches every widget. AddStyle uses the same priority on
  // single widgets, and GTK lets the widget's own provider win such a tie; that is how a form's
  // colour replaces the default background given here.
  GObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // These sources are served by the main loop, so a signal that arrives before the loop runs waits
  // until it does.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, OnTerminationSignal, nullptr);
  }
  ready = true;
}

// Decodes icon data held in memory. Any failure gives an empty reference, which callers must test
// for.
GObjectRef<GdkPixbuf> PixbufFromIco(std::string_view ico) {
  GObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("ico", nullptr));
  // Null when the installed gdk-pixbuf has no ICO loader.
  if (loader.get() == nullptr) return {};
  gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(ico.data()), ico.size(),
                          nullptr);
  // Closing finishes the decoding and must come before the loader is released. Errors from the
  // write and the close are not looked at one by one; what counts is whether a pixbuf came out.
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return {};
  // The pixbuf belongs to the loader, which goes at the end of this function, so the caller is
  // given a reference of its own.
  return GObjectRef<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}

// Builds one rule from the parts that are set. An empty name or a height that is not positive
// leaves the theme's value, while the colour is always written. "Sans", 13 and black give: * {
// font-family: "Sans"; font-size: 13px; color: #000000; }
void ApplyFont(GtkWidget* widget, const forms::FontSpec& font) {
  std::string css = "* {";
  if (!font.Name.empty()) css += " font-family: " + CssString(font.Name) + ";";
  if (font.Height > 0) css += " font-size: " + std::to_string(font.Height) + "px;";
  css += " color: " + CssColor(font.Color) + "; }";
  AddStyle(widget, css);
}

// The toolkit comes first because no widget can be made before GTK is initialised.
FormWindow::FormWindow() {
  EnsureToolkit();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A reference of the form's own, so window_ stays a valid object between the destroy and the
  // unref in the destructor. fixed_ has no such reference and lives as long as the window holds
  // it.
  g_object_ref_sink(window_);
  gtk_style_context_add_class(gtk_widget_get_style_context(window_), "vellumi");
  fixed_ = GTK_WIDGET(g_object_new(client_area_get_type(), nullptr));
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
}

// The handlers carry this object's address, so they are cut before the destroy, which could
// otherwise raise events into a form already being taken down.
FormWindow::~FormWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

// The handle is simply the form's address, so null stays null. Nothing checks that the form behind
// it still exists.
FormWindow* FormWindow::FromHandle(HWND handle) { return reinterpret_cast<FormWindow*>(handle); }

void FormWindow::Apply(const forms::FormLook& look) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, look.Caption.c_str());
  // The size is asked of the client area and not of the window, so the frame comes on top of it.
  gtk_widget_set_size_request(fixed_, look.ClientWidth, look.ClientHeight);
  gtk_window_set_resizable(window, look.Sizeable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, look.StayOnTop ? TRUE : FALSE);
  gtk_window_set_position(window, look.ScreenCenter ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  AddStyle(window_, "window.vellumi { background-color: " + CssColor(look.Color) + "; }");
  // The functions and decorations belong to the GdkWindow, which exists only once the widget is
  // realised. This creates it without showing it.
  gtk_widget_realize(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Moving and closing are always offered; the rest is added by the look. A fixed-size form with a
  // system menu and a minimise button gets move, close and minimise as functions, and border,
  // title, menu and minimise as decorations.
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

// Offers the decoded icon and a 16 by 16 copy, so the window manager need not shrink the large one
// itself. Data that cannot be decoded leaves the present icon alone.
void FormWindow::SetIcon(std::string_view ico) {
  GObjectRef<GdkPixbuf> icon = PixbufFromIco(ico);
  if (icon.get() == nullptr) return;
  GObjectRef<GdkPixbuf> small(gdk_pixbuf_scale_simple(icon.get(), 16, 16, GDK_INTERP_BILINEAR));
  GList* list = g_list_append(nullptr, icon.get());
  list = g_list_append(list, small.get());
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  // Frees only the list cells: GTK has taken its own references to the pixbufs.
  g_list_free(list);
}

void FormWindow::SetTabOrder(const std::vector<forms::ControlPeer*>& order) {
  GList* chain = nullptr;
  for (forms::ControlPeer* peer : order) {
    auto it = widgets_.find(peer);
    // A peer this form has not adopted, or has already forgotten, is left out and the others keep
    // their order.
    if (it != widgets_.end()) chain = g_list_append(chain, it->second);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
}

// The new control sits at the origin until Place is called. The maps hold plain pointers, so every
// adopted peer has to be taken out again with Forget before it dies.
void FormWindow::Adopt(const forms::ControlPeer* peer, GtkWidget* widget) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "vellumi-control");
  gtk_fixed_put(GTK_FIXED(fixed_), widget, 0, 0);
  widgets_[peer] = widget;
}

void FormWindow::Forget(const forms::ControlPeer* peer) {
  auto it = widgets_.find(peer);
  if (it == widgets_.end()) return;
  // The place is keyed by widget, so it must go while the iterator that names the widget is still
  // valid. The widget itself is not taken out of the client area here.
  places_.erase(it->second);
  widgets_.erase(it);
}

void FormWindow::Place(GtkWidget* child, const forms::Rect& bounds) {
  // Recorded even when the child is hidden and so outside the client area: Show reads it back when
  // it puts the child in again. A control hidden and then moved to 8, 40 reappears at 8, 40.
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
    // A child that was never placed gets a default entry here.
    const forms::Rect& at = places_[child];
    gtk_fixed_put(GTK_FIXED(fixed_), child, at.Left, at.Top);
  } else if (!shown && inside) {
    gtk_container_remove(GTK_CONTAINER(fixed_), child);
  }
  // Reached on every path, since a child may be inside the client area and still invisible, as
  // each one is just after Adopt.
  gtk_widget_set_visible(child, shown);
}

void FormWindow::Show() {
  gtk_widget_show(fixed_);
  gtk_widget_show(window_);
}

// A minimised window counts as not shown. The order of the tests matters: a visible window has
// been realised, so its GdkWindow is there to be asked for its state.
bool FormWindow::IsShown() const {
  return !hidden_ && gtk_widget_get_visible(window_) &&
         (gdk_window_get_state(gtk_widget_get_window(window_)) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

void FormWindow::HideMinimized() {
  // Set before hiding, so that a state event caused by the hiding is not reported as a fresh
  // minimise by OnWindowState.
  hidden_ = true;
  gtk_widget_hide(window_);
}

void FormWindow::BringBack() {
  // Un-minimise first: a window shown while GTK still thinks it iconified maps iconic.
  gtk_window_deiconify(GTK_WINDOW(window_));
  if (hidden_) {
    hidden_ = false;
    gtk_widget_show(window_);
  }
}

void FormWindow::RestoreActivate() {
  BringBack();
  gtk_window_present(GTK_WINDOW(window_));
}

// Returns whether the window was already shown, in which case nothing is touched.
bool FormWindow::RestoreWithoutActivating() {
  bool wasShown = IsShown();
  if (wasShown) return true;
  // GTK reads this setting when the window is mapped, so it is off just around BringBack and on
  // again afterwards, when a later show may take the focus.
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
  BringBack();
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), TRUE);
  return false;
}

// Returning TRUE stops GTK's default answer, which would destroy the window while the form still
// uses it. Whether to close is left to the handler.
gboolean FormWindow::OnDelete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  static_cast<FormWindow*>(self)->OnCloseRequest();
  return TRUE;
}

gboolean FormWindow::OnWindowState(GtkWidget* /*widget*/, GdkEventWindowState* event,
                                   gpointer self) {
  auto* form = static_cast<FormWindow*>(self);
  // Both masks are needed: the first says the minimised state changed, the second that it is now
  // on. Restoring sets the bit in the first alone and so is not reported.
  bool minimised = (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
                   (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimised && !form->hidden_ && form->OnMinimized) form->OnMinimized();
  return FALSE;
}

namespace {

// The common part of every control: one widget placed on the form.
template <class Interface>
class Widget : public Interface {
 public:
  // Takes over the floating reference before the form adopts the widget. This reference keeps the
  // widget alive when Show removes it from the client area. The form must outlive the control,
  // whose destructor calls back into it.
  Widget(FormWindow& form, GtkWidget* widget) : form_(form), widget_(widget) {
    g_object_ref_sink(widget_);
    form_.Adopt(this, widget_);
  }
  // Neither copied nor moved: the object's address is the key in the form's map and the data of
  // its signal handlers.
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  Widget(Widget&&) = delete;
  Widget& operator=(Widget&&) = delete;
  ~Widget() override {
    form_.Forget(this);
    // The client area may still hold the widget after the unref below, so a handler left connected
    // could call a control that is gone.
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_unref(widget_);
  }

  void SetBounds(const forms::Rect& bounds) override { form_.Place(widget_, bounds); }
  void SetVisible(bool visible) override { form_.Show(widget_, visible); }
  void SetFont(const forms::FontSpec& font) override { ApplyFont(widget_, font); }
  void SetAccessibleText(const std::string& name, const std::string& description) override {
    AtkObject* accessible = gtk_widget_get_accessible(widget_);
    atk_object_set_name(accessible, name.c_str());
    atk_object_set_description(accessible, description.c_str());
  }
  // As on Windows, focusing the control that has the focus changes nothing: an entry would
  // select its text again, and the next key typed would replace what the user was typing.
  void SetFocus() override {
    if (!Focused()) gtk_widget_grab_focus(widget_);
  }
  // Asks which widget has the focus within the window; the window itself need not be the active
  // one.
  bool Focused() const override {
    return gtk_window_get_focus(GTK_WINDOW(form_.Window())) == widget_;
  }

 protected:
  FormWindow& form_;
  GtkWidget* widget_;
};

class Label : public Widget<forms::LabelPeer> {
 public:
  explicit Label(FormWindow& form) : Widget(form, gtk_label_new("")) {
    // GTK centres a label's text by default, which would show as soon as the bounds are larger
    // than the text.
    gtk_label_set_xalign(GTK_LABEL(widget_), 0);
    gtk_label_set_yalign(GTK_LABEL(widget_), 0);
  }
  void SetCaption(const std::string& caption) override {
    gtk_label_set_text(GTK_LABEL(widget_), caption.c_str());
  }
};

class Edit : public Widget<forms::EditPeer> {
 public:
  explicit Edit(FormWindow& form) : Widget(form, gtk_entry_new()) {
    // An entry otherwise asks for room for many characters, and a size request cannot go below
    // that minimum. One character lets the form's bounds decide.
    gtk_entry_set_width_chars(GTK_ENTRY(widget_), 1);
    g_signal_connect(widget_, "changed", G_CALLBACK(OnChanged), this);
  }
  std::string GetText() const override { return gtk_entry_get_text(GTK_ENTRY(widget_)); }
  // GTK raises "changed" during the call for text set by the program as well. The flag marks that
  // time, so OnUserChange hears only of changes made outside SetText.
  void SetText(const std::string& text) override {
    setting_ = true;
    gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
    setting_ = false;
  }

 private:
  static void OnChanged(GtkEditable* /*editable*/, gpointer self) {
    auto* edit = static_cast<Edit*>(self);
    if (!edit->setting_ && edit->OnUserChange) edit->OnUserChange();
  }
  bool setting_ = false;
};

class Button : public Widget<forms::ButtonPeer> {
 public:
  explicit Button(FormWindow& form) : Widget(form, gtk_button_new_with_label("")) {
    g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
  }
  void SetCaption(const std::string& caption) override {
    gtk_button_set_label(GTK_BUTTON(widget_), caption.c_str());
  }

 private:
  static void OnClicked(GtkButton* /*button*/, gpointer self) {
    auto* button = static_cast<Button*>(self);
    if (button->OnClick) button->OnClick();
  }
};

class CheckBox : public Widget<forms::CheckBoxPeer> {
 public:
  explicit CheckBox(FormWindow& form) : Widget(form, gtk_check_button_new_with_label("")) {}
  void SetCaption(const std::string& caption) override {
    gtk_button_set_label(GTK_BUTTON(widget_), caption.c_str());
  }
  bool GetChecked() const override {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_)) != FALSE;
  }
  // No signal is connected, so a change of the tick calls nothing; the program reads the state
  // when it needs it.
  void SetChecked(bool checked) override {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), checked ? TRUE : FALSE);
  }
};

class Timer;

// The living timers, held as plain pointers: the constructor adds each one and the destructor
// removes it. Being local to the function, the list exists before the first timer uses it.
std::vector<Timer*>& Timers() {
  static std::vector<Timer*> timers;
  return timers;
}

// Declared ahead because Timer's constructor passes it on, while its body uses the list of timers.
void RaiseKeyChange();

class Timer : public forms::TimerPeer {
 public:
  Timer() {
    Timers().push_back(this);
    X11Watch::Get().SetOnKeyChange(RaiseKeyChange);
  }
  ~Timer() override {
    // Stopping first makes sure no timeout can fire with a dead object as its data.
    Stop();
    std::erase(Timers(), this);
  }
  // Starting a running timer replaces both its interval and its callback, so there is never more
  // than one source for each timer.
  void Start(unsigned intervalMs, std::function<void()> onTick) override {
    Stop();
    onTick_ = std::move(onTick);
    source_ = g_timeout_add(intervalMs, OnTimeout, this);
  }
  void Stop() override {
    if (source_ != 0) g_source_remove(source_);
    // Zero means no source, as GLib never gives out that number, so stopping twice does nothing.
    source_ = 0;
  }
  bool KeysAtRest() override { return X11Watch::Get().KeysAtRest(); }

 private:
  static gboolean OnTimeout(gpointer self) {
    static_cast<Timer*>(self)->onTick_();
    // Keeps the timer repeating. If the tick itself called Stop, the source is already removed and
    // this value does not revive it.
    return G_SOURCE_CONTINUE;
  }
  std::function<void()> onTick_;
  guint source_ = 0;
};

void RaiseKeyChange() { backends::RaiseKeyChange(Timers()); }

// Holds because CreateFormPeer makes every form of this platform a FormWindow.
FormWindow& AsForm(forms::FormPeer& peer) { return static_cast<FormWindow&>(peer); }

// Screen readers name the application after its accessible root, which GTK 3 always names after
// the program's file (g_get_prgname, which also names the windows' WM_CLASS and so cannot
// change): the root of this one program is made to answer with the application's name.
const char* RootName(AtkObject* /*root*/) { return g_get_application_name(); }

void NameAccessibleRoot() {
  EnsureToolkit();
  AtkObject* root = atk_get_root();
  // Replaces the function in the class and not in the one object, so it holds for all objects of
  // that class. Doing it again writes the same pointer.
  if (root != nullptr) ATK_OBJECT_GET_CLASS(root)->get_name = RootName;
}

}  // namespace

class GtkPlatform : public forms::Platform {
 public:
  void Initialize() override { EnsureToolkit(); }
  void SetTitle(const std::string& title) override {
    g_set_application_name(title.c_str());
    NameAccessibleRoot();
  }
  int ShowMessageBox(forms::FormPeer* owner, const std::string& text, const std::string& caption,
                     unsigned flags) override {
    EnsureToolkit();
    GtkWindow* parent = nullptr;
    // A hidden or minimised owner is not used as the parent, since the box could then be kept out
    // of sight along with it; the box is centred on the screen instead.
    if (owner != nullptr && AsForm(*owner).IsShown()) parent = GTK_WINDOW(AsForm(*owner).Window());
    GtkMessageType type = (flags & MB_ICONERROR) != 0 ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
    // The text goes in as an argument to "%s", so a percent sign in it is shown as it stands.
    GtkWidget* box =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    if ((flags & MB_ICONERROR) != 0) {
      // GTK 3 no longer draws the type's icon by itself.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
      gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
      G_GNUC_END_IGNORE_DEPRECATIONS
      gtk_widget_show(icon);
    }
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box),
                            parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // Runs a loop of its own until the box is answered, so timers and other events are still
    // served meanwhile. It does not destroy the box, and closing the box counts as OK too.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return IDOK;
  }
  std::unique_ptr<forms::FormPeer> CreateFormPeer() override {
    return std::make_unique<FormWindow>();
  }
  std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& parent) override {
    return std::make_unique<Label>(AsForm(parent));
  }
  std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& parent) override {
    return std::make_unique<Edit>(AsForm(parent));
  }
  std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& parent) override {
    return std::make_unique<Button>(AsForm(parent));
  }
  std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& parent) override {
    return std::make_unique<CheckBox>(AsForm(parent));
  }
  std::unique_ptr<forms::TimerPeer> CreateTimer() override { return std::make_unique<Timer>(); }
  std::unique_ptr<forms::TrayPeer> CreateTray(forms::FormPeer& owner) override {
    return CreateTrayIcon(AsForm(owner));
  }
  void RunLoop() override { gtk_main(); }
  void QuitLoop() override { gtk_main_quit(); }
};

}  // namespace gtkbackend

forms::Platform& forms::CurrentPlatform() {
  // Made on the first call and shared by all callers, so the quit handler set on it is the one
  // OnTerminationSignal finds.
  static gtkbackend::GtkPlatform platform;
  return platform;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  gtkbackend::FormWindow* form = gtkbackend::FormWindow::FromHandle(hWnd);
  if (form == nullptr) return FALSE;
  // Restoring is the one command that acts; any other only reports the present state. Either way
  // the result tells whether the window was shown before the call.
  if (nCmdShow == SW_RESTORE) return form->RestoreWithoutActivating() ? TRUE : FALSE;
  return form->IsShown() ? TRUE : FALSE;
}
