#include "backends/common/ItemListing.h"

namespace backends {

bool ListsItem(const std::vector<std::string>& registered, std::string_view name,
               std::string_view uniqueName, std::string_view path) {
  for (std::string_view entry : registered) {
    for (std::string_view owner : {name, uniqueName}) {
      // An empty owner is a prefix of everything, so it is skipped.
      if (owner.empty() || !entry.starts_with(owner)) continue;
      // For owner ":1.7", entry ":1.70" leaves "0", which matches nothing below.
      std::string_view rest = entry.substr(owner.size());
      if (rest.empty() || rest == path) return true;
      if (rest.starts_with('@') && rest.substr(1) == path) return true;
    }
  }
  return false;
}

bool IsHostName(std::string_view name) {
  return name.starts_with("org.kde.StatusNotifierHost-") ||
         name.starts_with("org.x.StatusIconMonitor.");
}

bool HostPresent(bool watcherSaysSo, bool hostNamesNow, bool hostNamesSeen) {
  return watcherSaysSo && (hostNamesNow || !hostNamesSeen);
}

}  // namespace backends
