// The item's menu, as com.canonical.dbusmenu: empty. GNOME's AppIndicator extension (46, Debian
// 12's) drops an item that names no menu object, as its authors want a menu of every item
// (github.com/ubuntu/gnome-shell-extension-appindicator/issues/390), so the item names this one;
// with nothing in it, a host's right-click opens nothing.
#pragma once

#include <gio/gio.h>

#include "backends/gtk/Backend.h"

namespace gtkbackend {

class NotifierMenu {
 public:
  static constexpr const char* kPath = "/MenuBar";

  // Exported on `bus` at kPath until the menu goes; false (said on stderr) when it cannot be.
  explicit NotifierMenu(GDBusConnection* bus);
  NotifierMenu(const NotifierMenu&) = delete;
  NotifierMenu& operator=(const NotifierMenu&) = delete;
  NotifierMenu(NotifierMenu&&) = delete;
  NotifierMenu& operator=(NotifierMenu&&) = delete;
  ~NotifierMenu();

  bool Exported() const { return object_ != 0; }

 private:
  static void OnMethodCall(GDBusConnection* bus, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnGetProperty(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);

  GDBusConnection* bus_;
  NodeInfoRef node_;
  guint object_ = 0;
};

}  // namespace gtkbackend
