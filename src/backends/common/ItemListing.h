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

// The bus name a host that shows items owns beside its watcher (Plasma's, Xfce's), by its
// prefix; GNOME's extension, watcher and host in one, owns none.
inline constexpr std::string_view kHostNamePrefix = "org.kde.StatusNotifierHost-";

// Whether a host is there to show the items: the watcher says so, and, where hosts have been
// seen by their names on the bus, one still is. KDE's watcher goes on saying it has a host
// after plasmashell has gone.
bool HostPresent(bool watcherSaysSo, bool hostNamesNow, bool hostNamesSeen);

}  // namespace backends
