// The notification-area icon as a StatusNotifierItem on the session bus, for the hosts that take
// icons over D-Bus (KDE Plasma, GNOME's AppIndicator extension, Xfce, LXQt, waybar). The item
// has no menu; the host's Activate is its one gesture.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backends/gtk/Backend.h"

namespace gtkbackend {

class NotifierItem {
 public:
  // The item, registered with the host's watcher once the loop runs and again each time a
  // watcher starts; null when no watcher is on the session bus now, or there is no bus. Asked
  // without waiting long. `activated` runs from the loop when the host activates the item.
  static std::unique_ptr<NotifierItem> Create(const std::string& hint, std::string_view ico,
                                              std::function<void()> activated);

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
  struct UnrefVariant {
    void operator()(GVariant* value) const { g_variant_unref(value); }
  };
  struct UnrefNode {
    void operator()(GDBusNodeInfo* node) const { g_dbus_node_info_unref(node); }
  };

  NotifierItem(Bus bus, const std::string& hint, std::string_view ico,
               std::function<void()> activated);
  bool Export();
  void RegisterWhenReady();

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
  static void OnRegistered(GObject* bus, GAsyncResult* result, gpointer /*unused*/);

  Bus bus_;
  std::string name_;
  std::string hint_;
  std::unique_ptr<GVariant, UnrefVariant> pixmaps_;
  std::function<void()> activated_;
  std::unique_ptr<GDBusNodeInfo, UnrefNode> node_;
  GObjectRef<GCancellable> cancellable_;
  guint object_ = 0;
  guint owner_ = 0;
  guint watch_ = 0;
  bool named_ = false;
  bool watched_ = false;
};

}  // namespace gtkbackend
