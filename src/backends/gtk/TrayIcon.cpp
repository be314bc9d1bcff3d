// The notification-area icon: a StatusNotifierItem where a host's watcher is on the session bus,
// else, or once the host has dropped it, an icon in the XEmbed system tray (GtkStatusIcon).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "backends/common/TrayClicks.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/NotifierItem.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace gtkbackend {
namespace {

// Whether a tray manager owns the selection now; answered at once, no waiting.
bool NotificationAreaPresent() {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  Atom selection = XInternAtom(x, name.c_str(), False);
  return XGetSelectionOwner(x, selection) != None;
}

class StatusIcon : public forms::TrayPeer {
 public:
  explicit StatusIcon(FormWindow& owner) : owner_(owner) {}
  ~StatusIcon() override { Remove(); }

  bool Add(const std::string& hint, std::string_view ico) override {
    EnsureToolkit();
    hint_ = hint;
    ico_ = std::string(ico);
    // The D-Bus host first: where both are there (Plasma's XEmbed proxy, GNOME's extension),
    // its icon is the native one.
    item_ = NotifierItem::Create(hint, ico,
                                 {.activated =
                                      [this](const std::string& token) {
                                        owner_.SetActivationToken(token);
                                        clicks_.Activated(OnMouse);
                                      },
                                  .listingChanged = [this] { Update(); }});
    if (item_ != nullptr) return true;
    if (!NotificationAreaPresent()) return false;
    MakeStatusIcon();
    return true;
  }

  bool Remove() override {
    item_.reset();
    DropStatusIcon();
    shown_ = false;
    return true;
  }

  bool Shown() override {
    return (item_ != nullptr && item_->Listed()) ||
           (icon_.get() != nullptr && gtk_status_icon_is_embedded(icon_.get()) != FALSE);
  }

 private:
  // A host that drops the item, or goes, leaves the icon to the XEmbed tray (GNOME's extension
  // and Plasma's proxy have one too, and GtkStatusIcon docks in one that comes later); a host
  // that lists it again takes it back.
  void Update() {
    if (item_ != nullptr && item_->Listed()) DropStatusIcon();
    if (item_ != nullptr && item_->Unlisted() && icon_.get() == nullptr) MakeStatusIcon();
    bool shown = Shown();
    if (shown == shown_) return;
    shown_ = shown;
    if (OnShownChange) OnShownChange();
  }

  void MakeStatusIcon() {
    GObjectRef<GdkPixbuf> pixbuf = PixbufFromIco(ico_);
    icon_ = GObjectRef<GtkStatusIcon>(
        pixbuf.get() != nullptr ? gtk_status_icon_new_from_pixbuf(pixbuf.get())
                                : gtk_status_icon_new_from_icon_name("accessories-dictionary"));
    GtkStatusIcon* icon = icon_.get();
    gtk_status_icon_set_title(icon, hint_.c_str());
    gtk_status_icon_set_tooltip_text(icon, hint_.c_str());
    g_signal_connect(icon, "button-press-event", G_CALLBACK(OnPress), this);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(OnRelease), this);
    g_signal_connect_swapped(icon, "notify::embedded", G_CALLBACK(OnEmbedded), this);
    gtk_status_icon_set_visible(icon, TRUE);
  }

  void DropStatusIcon() {
    if (icon_.get() == nullptr) return;
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
    icon_ = GObjectRef<GtkStatusIcon>();
  }

  static void OnEmbedded(gpointer self) { static_cast<StatusIcon*>(self)->Update(); }

  static gboolean OnPress(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIcon*>(self);
    int button = static_cast<int>(event->button);
    // GTK reports the second press of a double-click as a press, then as GDK_2BUTTON_PRESS;
    // the third press of a triple click is a press again.
    if (event->type == GDK_BUTTON_PRESS) tray->clicks_.Pressed(button, tray->OnMouse);
    if (event->type == GDK_2BUTTON_PRESS) tray->clicks_.DoublePressed(button, tray->OnMouse);
    // Handled here: the icon's own menu and activation never run.
    return TRUE;
  }

  static gboolean OnRelease(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIcon*>(self);
    tray->clicks_.Released(static_cast<int>(event->button), tray->OnMouse);
    return TRUE;
  }

  FormWindow& owner_;
  std::string hint_;
  std::string ico_;
  std::unique_ptr<NotifierItem> item_;
  GObjectRef<GtkStatusIcon> icon_;
  // What Shown() last answered, so that only a change is raised.
  bool shown_ = false;
  backends::TrayClicks clicks_;
};

}  // namespace

std::unique_ptr<forms::TrayPeer> CreateTrayIcon(FormWindow& owner) {
  return std::make_unique<StatusIcon>(owner);
}

}  // namespace gtkbackend

G_GNUC_END_IGNORE_DEPRECATIONS
