#include "backends/gtk/NotifierItem.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/IconPixmaps.h"
#include "backends/common/ItemListing.h"
#include "backends/gtk/Backend.h"

namespace gtkbackend {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kDaemon = "org.freedesktop.DBus";
constexpr const char* kDaemonPath = "/org/freedesktop/DBus";
constexpr const char* kShell = "org.gnome.Shell";
// A bus daemon answers at once; one that does not is no place for the icon.
constexpr int kAskMs = 500;

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
  </interface>
</node>)xml";

// Every size the ICO file holds, as the host scales the one nearest its panel's.
GVariant* Pixmaps(std::string_view ico) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const std::string& image : backends::SplitIco(ico)) {
    GObjectRef<GdkPixbuf> pixbuf = PixbufFromIco(image);
    GdkPixbuf* p = pixbuf.get();
    if (p == nullptr || gdk_pixbuf_get_colorspace(p) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(p) != 8) {
      continue;
    }
    int width = gdk_pixbuf_get_width(p);
    int height = gdk_pixbuf_get_height(p);
    std::vector<std::uint8_t> argb =
        backends::ArgbNetworkOrder(gdk_pixbuf_read_pixels(p), width, height,
                                   gdk_pixbuf_get_rowstride(p), gdk_pixbuf_get_n_channels(p));
    if (argb.empty()) continue;
    g_variant_builder_add(
        &builder, "(ii@ay)", width, height,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

// Whether `name` has an owner now, asked of the bus daemon, which answers at once; false when it
// does not. Only as the item is made: once it is, the window's thread never waits for the bus.
bool NameOwned(GDBusConnection* bus, const char* name) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kDaemon, kDaemonPath, kDaemon, "GetNameOwner", g_variant_new("(s)", name),
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kAskMs, nullptr, &error);
  return reply != nullptr;
}

}  // namespace

void NotifierItem::CloseBus::operator()(GDBusConnection* bus) const {
  // Whatever is left of the item's goes off the bus with the connection.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

std::unique_ptr<NotifierItem> NotifierItem::Create(const std::string& hint, std::string_view ico,
                                                   Handlers handlers) {
  // A connection of the item's own: closing it takes the item off the bus at once, and, unlike
  // the process's shared one, losing it never ends the program.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  Bus bus(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!bus) return nullptr;
  if (!NameOwned(bus.get(), kWatcher)) return nullptr;
  std::unique_ptr<NotifierItem> item(
      new NotifierItem(std::move(bus), hint, ico, std::move(handlers)));
  if (!item->Export()) return nullptr;
  return item;
}

NotifierItem::NotifierItem(Bus bus, const std::string& hint, std::string_view ico,
                           Handlers handlers)
    : bus_(std::move(bus)),
      name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      hint_(hint),
      pixmaps_(Pixmaps(ico)),
      handlers_(std::move(handlers)),
      node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)),
      cancellable_(g_cancellable_new()) {}

bool NotifierItem::Export() {
  static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  object_ = g_dbus_connection_register_object(
      bus_.get(), kPath, g_dbus_node_info_lookup_interface(node_.get(), kInterface), &vtable, this,
      nullptr, &error);
  if (object_ == 0) {
    Say(backends::Note::TrayItemNotMade, error->message);
    return false;
  }
  menu_ = std::make_unique<NotifierMenu>(bus_.get());
  if (!menu_->Exported()) return false;
  signals_ = g_dbus_connection_signal_subscribe(bus_.get(), kWatcher, kWatcher, nullptr,
                                                kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                OnWatcherSignal, this, nullptr);
  hostNames_ = g_dbus_connection_signal_subscribe(bus_.get(), kDaemon, kDaemon, "NameOwnerChanged",
                                                  kDaemonPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  OnNameOwnerChanged, this, nullptr);
  // The names as they are now, once, after the subscription that keeps them from then on. The
  // answers come before any question of a host's or any listing: the daemon answers these
  // before it passes on anything the item sends later, and hosts learn of the item only from
  // that.
  g_dbus_connection_call(bus_.get(), kDaemon, kDaemonPath, kDaemon, "GetNameOwner",
                         g_variant_new("(s)", kShell), G_VARIANT_TYPE("(s)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), OnShellOwner, this);
  g_dbus_connection_call(bus_.get(), kDaemon, kDaemonPath, kDaemon, "ListNames", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         OnNames, this);
  owner_ =
      g_bus_own_name_on_connection(bus_.get(), name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   OnNameAcquired, OnNameLost, this, nullptr);
  watch_ = g_bus_watch_name_on_connection(bus_.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          OnWatcherAppeared, OnWatcherVanished, this, nullptr);
  return true;
}

NotifierItem::~NotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  if (signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
  if (hostNames_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), hostNames_);
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (object_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_);
  if (owner_ != 0) g_bus_unown_name(owner_);
}

void NotifierItem::RegisterWhenReady() {
  // Registered by its object path, as libappindicator's items are: every host takes that form,
  // and GNOME's AppIndicator extension (46, Debian 12's, on GNOME Shell 43) follows an item
  // registered by its bus name through two watches of that name (its watcher's second one came
  // with github.com/ubuntu/gnome-shell-extension-appindicator/pull/182), which trip over each
  // other (a JS error in the shell's log) when it goes at exit. The name is still ours first,
  // for hosts that look the item up by it.
  if (!named_ || !watched_) return;
  registered_ = false;
  SetListing(Listing::Asking);
  g_dbus_connection_call(bus_.get(), kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", kPath), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), OnRegistered, this);
}

void NotifierItem::OnRegistered(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply != nullptr) {
    auto* item = static_cast<NotifierItem*>(self);
    item->registered_ = true;
    item->AskListing();
    return;
  }
  // Cancelled: the item is gone, and `self` with it.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // A watcher that went away meanwhile is asked again when one comes.
  if (!g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
      !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    Say(backends::Note::TrayRefused, error->message);
  }
  static_cast<NotifierItem*>(self)->SetListing(Listing::Unlisted);
}

// A watcher may take an item and drop it later (GNOME's extension 46 drops one it cannot show),
// and its host may come and go: what it lists is asked again at each such change.
void NotifierItem::AskListing() {
  if (!registered_) return;
  ++asking_;
  g_dbus_connection_call(bus_.get(), kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties",
                         "GetAll", g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), OnListing, this);
}

void NotifierItem::OnListing(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* item = static_cast<NotifierItem*>(self);
  if (--item->asking_ > 0 || !item->registered_) return;
  if (reply == nullptr) {
    item->SetListing(Listing::Unlisted);
    return;
  }
  g_autoptr(GVariant) properties = g_variant_get_child_value(reply, 0);
  std::vector<std::string> registered;
  g_autoptr(GVariant) items = g_variant_lookup_value(properties, "RegisteredStatusNotifierItems",
                                                     G_VARIANT_TYPE_STRING_ARRAY);
  if (items != nullptr) {
    gsize count = 0;
    g_autofree const gchar** names = g_variant_get_strv(items, &count);
    registered.assign(names, names + count);
  }
  // A watcher that does not say whether it has a host is taken to have one.
  gboolean host = TRUE;
  g_variant_lookup(properties, "IsStatusNotifierHostRegistered", "b", &host);
  bool hostNames = !item->hostsOnBus_.empty();
  item->hostNamesSeen_ = item->hostNamesSeen_ || hostNames;
  const gchar* unique = g_dbus_connection_get_unique_name(item->bus_.get());
  bool listed =
      backends::HostPresent(host != FALSE, hostNames, item->hostNamesSeen_) &&
      backends::ListsItem(registered, item->name_, unique != nullptr ? unique : "", kPath);
  item->SetListing(listed ? Listing::Listed : Listing::Unlisted);
}

void NotifierItem::OnWatcherSignal(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                   const gchar* /*path*/, const gchar* /*interface*/,
                                   const gchar* /*signal*/, GVariant* /*parameters*/,
                                   gpointer self) {
  static_cast<NotifierItem*>(self)->AskListing();
}

void NotifierItem::OnNameOwnerChanged(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                      const gchar* /*path*/, const gchar* /*interface*/,
                                      const gchar* /*signal*/, GVariant* parameters,
                                      gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  const gchar* name = nullptr;
  const gchar* owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &owner);
  if (g_strcmp0(name, kShell) == 0) item->shellOwner_ = owner;
  if (backends::IsHostName(name)) {
    if (owner[0] != '\0') {
      item->hostsOnBus_.insert(name);
    } else {
      item->hostsOnBus_.erase(name);
    }
    item->AskListing();
  }
}

void NotifierItem::OnShellOwner(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // No owner (or no answer, or the item gone): none until the daemon says one came.
  if (reply == nullptr) return;
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  static_cast<NotifierItem*>(self)->shellOwner_ = owner;
}

void NotifierItem::OnNames(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) return;
  auto* item = static_cast<NotifierItem*>(self);
  g_autoptr(GVariantIter) names = nullptr;
  g_variant_get(reply, "(as)", &names);
  item->hostsOnBus_.clear();
  const gchar* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) {
    if (backends::IsHostName(name)) item->hostsOnBus_.insert(name);
  }
}

void NotifierItem::SetListing(Listing listing) {
  if (listing == listing_) return;
  listing_ = listing;
  if (handlers_.listingChanged) handlers_.listingChanged();
}

void NotifierItem::OnMethodCall(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                const gchar* /*path*/, const gchar* /*interface*/,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  // Plasma (5.27) hands over a token before each of its calls; only an activation uses it.
  if (g_strcmp0(method, "ProvideXdgActivationToken") == 0) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    item->token_ = token;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  std::string token = std::exchange(item->token_, {});
  // The menu is empty and there is nothing to scroll: Activate, the host's "bring it back",
  // is the only one that does anything.
  if (g_strcmp0(method, "Activate") == 0 && item->handlers_.activated) {
    item->handlers_.activated(token);
  }
}

GVariant* NotifierItem::OnGetProperty(GDBusConnection* /*bus*/, const gchar* sender,
                                      const gchar* /*path*/, const gchar* /*interface*/,
                                      const gchar* property, GError** error, gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  std::string_view name = property;
  bool noPixmaps = g_variant_n_children(item->pixmaps_.get()) == 0;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("vellumi");
  if (name == "Title") return g_variant_new_string(item->hint_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // The same stand-in the XEmbed icon shows when the icon file cannot be read.
  if (name == "IconName") return g_variant_new_string(noPixmaps ? "accessories-dictionary" : "");
  if (name == "IconPixmap") return g_variant_ref(item->pixmaps_.get());
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         item->hint_.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // GNOME's AppIndicator extension (46) drops an item without a menu (it wants the Menu
  // property of every item: github.com/ubuntu/gnome-shell-extension-appindicator/issues/390);
  // LXQt's panel (1.2) and waybar (0.9.17), Debian 12's, open even an empty one on a
  // right-click (an empty popup, or an unseen one that takes the next click), so the menu is
  // named to GNOME Shell alone, where a right-click on it opens nothing.
  if (name == "Menu" && item->shellOwner_ == sender) {
    return g_variant_new_object_path(NotifierMenu::kPath);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

void NotifierItem::OnNameAcquired(GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  item->named_ = true;
  item->RegisterWhenReady();
}

void NotifierItem::OnNameLost(GDBusConnection* /*bus*/, const gchar* name, gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  item->named_ = false;
  item->registered_ = false;
  item->SetListing(Listing::Unlisted);
  Say(backends::Note::TrayNameLost, name);
}

void NotifierItem::OnWatcherAppeared(GDBusConnection* /*bus*/, const gchar* /*name*/,
                                     const gchar* /*owner*/, gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  item->watched_ = true;
  item->RegisterWhenReady();
}

void NotifierItem::OnWatcherVanished(GDBusConnection* /*bus*/, const gchar* /*name*/,
                                     gpointer self) {
  auto* item = static_cast<NotifierItem*>(self);
  item->watched_ = false;
  item->registered_ = false;
  item->SetListing(Listing::Unlisted);
}

}  // namespace gtkbackend
