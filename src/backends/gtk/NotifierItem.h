// The notification-area icon as a StatusNotifierItem on the session bus, for the hosts that take
// icons over D-Bus (KDE Plasma, GNOME's AppIndicator extension, Xfce, LXQt, waybar). Its menu
// is empty; the host's Activate is its one gesture. It follows its watcher's list, so that the
// tray icon knows whether a host shows it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "backends/gtk/Backend.h"
#include "backends/gtk/NotifierMenu.h"

namespace gtkbackend {

class NotifierItem {
 public:
  struct Handlers {
    // The host activated the item; with the XDG activation token it handed over just before,
    // or an empty one.
    std::function<void(const std::string& token)> activated;
    // Listed() or Unlisted() changed.
    std::function<void()> listingChanged;
  };

  // The item, registered with the host's watcher once the loop runs and again each time a
  // watcher starts; null when no watcher is on the session bus now, or there is no bus. Asked
  // without waiting long. The handlers run from the loop.
  static std::unique_ptr<NotifierItem> Create(const std::string& hint, std::string_view ico,
                                              Handlers handlers);

  // The watcher lists the item and has a host to show it.
  bool Listed() const { return listing_ == Listing::Listed; }
  // It is known that no host shows the item: the watcher refused it, dropped it, has no host,
  // or is gone. Neither this nor Listed() while that is still being asked.
  bool Unlisted() const { return listing_ == Listing::Unlisted; }

  NotifierItem(const NotifierItem&) = delete;
  NotifierItem& operator=(const NotifierItem&) = delete;
  NotifierItem(NotifierItem&&) = delete;
  NotifierItem& operator=(NotifierItem&&) = delete;
  // Unexported and its name released: the host's icon goes.
  ~NotifierItem();

 private:
  struct CloseBus {
    void operator()(GDBusConnection* bus) const;
  };
  using Bus = std::unique_ptr<GDBusConnection, CloseBus>;

  enum class Listing { Asking, Listed, Unlisted };

  NotifierItem(Bus bus, const std::string& hint, std::string_view ico, Handlers handlers);
  bool Export();
  void RegisterWhenReady();
  void AskListing();
  void SetListing(Listing listing);

  static void OnMethodCall(GDBusConnection* bus, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnGetProperty(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);
  static void OnNameAcquired(GDBusConnection* bus, const gchar* name, gpointer self);
  static void OnNameLost(GDBusConnection* bus, const gchar* name, gpointer self);
  static void OnWatcherAppeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                                gpointer self);
  static void OnWatcherVanished(GDBusConnection* bus, const gchar* name, gpointer self);
  static void OnRegistered(GObject* bus, GAsyncResult* result, gpointer self);
  static void OnListing(GObject* bus, GAsyncResult* result, gpointer self);
  static void OnShellOwner(GObject* bus, GAsyncResult* result, gpointer self);
  static void OnNames(GObject* bus, GAsyncResult* result, gpointer self);
  static void OnWatcherSignal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                              const gchar* interface, const gchar* signal, GVariant* parameters,
                              gpointer self);
  static void OnNameOwnerChanged(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* signal, GVariant* parameters,
                                 gpointer self);

  Bus bus_;
  std::string name_;
  std::string hint_;
  VariantRef pixmaps_;
  Handlers handlers_;
  NodeInfoRef node_;
  GObjectRef<GCancellable> cancellable_;
  std::unique_ptr<NotifierMenu> menu_;
  std::string token_;
  guint object_ = 0;
  guint owner_ = 0;
  guint watch_ = 0;
  guint signals_ = 0;
  guint hostNames_ = 0;
  bool named_ = false;
  bool watched_ = false;
  bool registered_ = false;
  // What the bus daemon's NameOwnerChanged says, from its first answer on: the owner of GNOME
  // Shell's name, and the hosts' own names on the bus now (backends::IsHostName).
  std::string shellOwner_;
  std::set<std::string> hostsOnBus_;
  // A host's own name has been on the bus (backends::HostPresent).
  bool hostNamesSeen_ = false;
  // Listing questions not answered yet: only the last answer counts.
  int asking_ = 0;
  Listing listing_ = Listing::Asking;
};

}  // namespace gtkbackend
