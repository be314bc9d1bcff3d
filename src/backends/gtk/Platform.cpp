// The GTK 3 platform: the toolkit's start, the program's styles, the message box and the loop;
// it makes the form window (FormWindow.cpp), the controls (Controls.cpp), the timers
// (Timers.cpp), the tray icon (TrayIcon.cpp) and the page pane (WebKitBrowser.cpp).
#include <fontconfig/fontconfig.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/gtk/Backend.h"
#include "backends/gtk/ClipboardReader.h"
#include "backends/gtk/DataControl.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/XConnection.h"
#include "forms/Resources.h"

namespace gtkbackend {
namespace {

// Windows metrics on the GTK theme: controls as small as the form lays them out. The tick is
// the theme's PNG: its SVG (GTK 3.24's Adwaita) would load an SVG renderer into the process for
// that one glyph.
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

gboolean OnTerminationSignal(gpointer /*data*/) {
  // The framework ends the way closing the window does, so the tray icon and the web process
  // go too.
  const std::function<void()>& request = forms::CurrentPlatform().OnQuitRequest;
  if (request) request();
  return G_SOURCE_CONTINUE;
}

// Screen readers name the application after its accessible root, which GTK 3.24 always names
// after the program's file (g_get_prgname, which also names the windows' WM_CLASS and so cannot
// change): the root of this one program is made to answer with the application's name.
std::string& ApplicationName() {
  static std::string name;
  return name;
}

const char* RootName(AtkObject* /*root*/) {
  return ApplicationName().empty() ? g_get_application_name() : ApplicationName().c_str();
}

FormWindow& AsForm(forms::FormPeer& peer) { return static_cast<FormWindow&>(peer); }

}  // namespace

void NameApplication(const std::string& name) {
  EnsureToolkit();
  // GLib takes one name only, and says so when given a second.
  if (ApplicationName().empty()) g_set_application_name(name.c_str());
  ApplicationName() = name;
  AtkObject* root = atk_get_root();
  if (root != nullptr) ATK_OBJECT_GET_CLASS(root)->get_name = RootName;
}

std::string CssColor(std::uint32_t bgr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF,
                (bgr >> 16) & 0xFF);
  return buffer;
}
void AddStyle(GtkWidget* widget, const std::string& css) {
  GObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
void Say(backends::Note note, std::string_view detail) {
  static backends::SaidOnce said;
  std::string line = "vellumi: " + backends::NoteText(note, detail) + "\n";
  if (said.First(line)) std::fputs(line.c_str(), stderr);
}

void EnsureToolkit() {
  static bool ready = false;
  if (ready) return;
  // Global key state and the XEmbed tray exist only on X11 (XWayland included).
  gdk_set_allowed_backends("x11");
  // With no session bus, GLib (2.74) would start one of its own through the X server (D-Bus's
  // autolaunch), leave it running and write its address under HOME; the program needs none.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  std::string_view fonts = forms::FindResource("FONTS");
  FcConfigParseAndLoadFromMemory(
      FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(std::string(fonts).c_str()), FcTrue);
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* display = std::getenv("DISPLAY");
    Say(backends::Note::NoDisplay,
        display != nullptr && display[0] != '\0' ? display : "(DISPLAY is not set)");
    std::exit(1);
  }
  GObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, OnTerminationSignal, nullptr);
  }
  ready = true;
}

GObjectRef<GdkPixbuf> PixbufFromIco(std::string_view ico) {
  GObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("ico", nullptr));
  if (loader.get() == nullptr) return {};
  gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(ico.data()), ico.size(),
                          nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return {};
  return GObjectRef<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}
namespace {

// The box's message is announced once the box has the focus: Orca 48 reads a box's other
// labels only when they hold three space-separated words, which a Chinese sentence never does,
// and presents announcements (Orca 43 reads the label, and hears no announcements).
constexpr const char* kUnsaidMessage = "vellumi-unsaid-message";

void AnnounceMessageOnce(GObject* box, GParamSpec* /*property*/, gpointer /*unused*/) {
  const auto* message = static_cast<const char*>(g_object_get_data(box, kUnsaidMessage));
  if (message == nullptr || gtk_window_is_active(GTK_WINDOW(box)) == FALSE) return;
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(box));
  if (g_signal_lookup("announcement", G_OBJECT_TYPE(accessible)) != 0) {
    g_signal_emit_by_name(accessible, "announcement", message);
  }
  g_object_set_data(box, kUnsaidMessage, nullptr);
}

void AnnounceMessage(GtkWidget* box, const std::string& text) {
  g_object_set_data_full(G_OBJECT(box), kUnsaidMessage, g_strdup(text.c_str()), g_free);
  g_signal_connect(box, "notify::is-active", G_CALLBACK(AnnounceMessageOnce), nullptr);
}

}  // namespace

GtkPlatform::GtkPlatform() = default;
GtkPlatform::~GtkPlatform() = default;

void GtkPlatform::Initialize() { EnsureToolkit(); }

void GtkPlatform::SetTitle(const std::string& title) { NameApplication(title); }

int GtkPlatform::ShowMessageBox(forms::FormPeer* owner, const std::string& text,
                                const std::string& caption, unsigned flags) {
  EnsureToolkit();
  GtkWindow* parent = nullptr;
  if (owner != nullptr && AsForm(*owner).IsShown()) parent = GTK_WINDOW(AsForm(*owner).Window());
  GtkMessageType type = (flags & MB_ICONERROR) != 0 ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
  GtkWidget* box =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  // A screen reader names the box by its caption, as a person reads it, not by its type.
  atk_object_set_name(gtk_widget_get_accessible(box), caption.c_str());
  AnnounceMessage(box, text);
  if ((flags & MB_ICONERROR) != 0) {
    // GTK 3.24 no longer draws the type's icon by itself.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(icon);
  }
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_set_position(GTK_WINDOW(box),
                          parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return IDOK;
}

std::unique_ptr<forms::FormPeer> GtkPlatform::CreateFormPeer() {
  return std::make_unique<FormWindow>();
}

std::unique_ptr<forms::LabelPeer> GtkPlatform::CreateLabel(forms::FormPeer& parent) {
  return gtkbackend::CreateLabel(AsForm(parent));
}

std::unique_ptr<forms::EditPeer> GtkPlatform::CreateEdit(forms::FormPeer& parent) {
  return gtkbackend::CreateEdit(AsForm(parent), *this);
}

std::unique_ptr<forms::ButtonPeer> GtkPlatform::CreateButton(forms::FormPeer& parent) {
  return gtkbackend::CreateButton(AsForm(parent));
}

std::unique_ptr<forms::CheckBoxPeer> GtkPlatform::CreateCheckBox(forms::FormPeer& parent) {
  return gtkbackend::CreateCheckBox(AsForm(parent));
}

std::unique_ptr<forms::TimerPeer> GtkPlatform::CreateTimer() { return CreateTimerPeer(*this); }

std::unique_ptr<forms::TrayPeer> GtkPlatform::CreateTray(forms::FormPeer& owner) {
  return CreateTrayIcon(AsForm(owner));
}

void GtkPlatform::RunLoop() { gtk_main(); }

void GtkPlatform::QuitLoop() { gtk_main_quit(); }

KeyWatch& GtkPlatform::Keys() {
  if (!keys_) {
    connection_ = std::make_unique<XConnection>();
    keys_ = std::make_unique<KeyWatch>(*connection_);
  }
  return *keys_;
}

ClipboardReader& GtkPlatform::Clipboard() {
  if (!clipboard_) {
    KeyWatch& keys = Keys();
    dataControl_ = DataControl::Connect();
    clipboard_ = ClipboardReader::Choose(*connection_, keys, dataControl_.get());
  }
  return *clipboard_;
}

GtkPlatform& ThePlatform() {
  static GtkPlatform platform;
  return platform;
}

}  // namespace gtkbackend

forms::Platform& forms::CurrentPlatform() { return gtkbackend::ThePlatform(); }
