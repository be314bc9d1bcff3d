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

}  // namespace backends
