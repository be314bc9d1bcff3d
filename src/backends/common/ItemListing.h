// Whether a StatusNotifierWatcher lists an item. Watchers write their entries as they please:
// the bus name the item registered, or that name or the connection's unique name followed by
// the object path (KDE, Xfce) or by "@" and the path (GNOME's extension).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace backends {

bool ListsItem(const std::vector<std::string>& registered, std::string_view name,
               std::string_view uniqueName, std::string_view path);

// Whether `name` is one a host that shows the items owns on the bus beside its watcher:
// Plasma's, Xfce's, MATE's "org.kde.StatusNotifierHost-*", or Cinnamon's panel applet's
// "org.x.StatusIconMonitor.*" (Cinnamon's watcher, xapp-sn-watcher, is a process apart that
// hands the items to that applet and owns no host name). GNOME's extension, watcher and host
// in one, owns none.
bool IsHostName(std::string_view name);

// Whether a host is there to show the items: the watcher says so, and, where hosts have been
// seen by their names on the bus, one still is. KDE's watcher (Plasma 5.27) goes on saying it has
// a host after plasmashell has gone, and xapp-sn-watcher (2.4, Cinnamon 5.6's) after Cinnamon has.
bool HostPresent(bool watcherSaysSo, bool hostNamesNow, bool hostNamesSeen);

}  // namespace backends
