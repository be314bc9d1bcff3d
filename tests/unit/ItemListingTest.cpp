// Whether a watcher's list of items names ours, in the forms real watchers write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/common/ItemListing.h"

TEST(ItemListing, TheItemIsFoundByEitherOfItsNamesAloneOrWithItsPath) {
  const std::string name = "org.kde.StatusNotifierItem-42-1";
  const std::string unique = ":1.7";
  const std::string path = "/StatusNotifierItem";
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, false},
      {{"org.kde.StatusNotifierItem-42-1"}, true},
      {{":1.7@/StatusNotifierItem"}, true},  // GNOME's extension
      {{":1.7@/Other"}, false},
      {{"org.kde.StatusNotifierItem-42-1/StatusNotifierItem"}, true},  // KDE, Xfce
      {{":1.7/StatusNotifierItem"}, true},
      {{":1.7"}, true},
      {{"org.kde.StatusNotifierItem-99-1", ":1.9/StatusNotifierItem"}, false},
      // Another process's names that merely begin like ours.
      {{"org.kde.StatusNotifierItem-42-10/StatusNotifierItem"}, false},
      {{":1.70/StatusNotifierItem"}, false},
      // Our name at another object.
      {{"org.kde.StatusNotifierItem-42-1/Other"}, false},
      {{"other", ":1.7/StatusNotifierItem"}, true},
  };
  for (const auto& [registered, listed] : cases) {
    std::string shown;
    for (const std::string& entry : registered) shown += entry + " ";
    EXPECT_EQ(backends::ListsItem(registered, name, unique, path), listed) << shown;
  }
  EXPECT_FALSE(backends::ListsItem({""}, name, "", path)) << "no unique name yet";
}

TEST(ItemListing, AHostIsThereWhileTheWatcherSaysSoAndItsNameIsWhereOneWasSeen) {
  struct Case {
    bool says, namesNow, namesSeen, present;
  };
  const Case cases[] = {
      {true, false, false, true},  // GNOME's extension: no host name ever
      {true, true, true, true},    // Plasma, Xfce with their hosts
      {true, false, true, false},  // plasmashell or Cinnamon gone, the watcher still saying yes
      {false, true, true, false}, {false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backends::HostPresent(c.says, c.namesNow, c.namesSeen), c.present)
        << c.says << c.namesNow << c.namesSeen;
  }
}

TEST(ItemListing, HostsAreKnownByTheNamesTheirPanelsOwn) {
  const std::pair<const char*, bool> cases[] = {
      {"org.kde.StatusNotifierHost-1234", true},  // Plasma, Xfce, MATE
      {"org.kde.StatusNotifierHost-1234-1", true},
      {"org.x.StatusIconMonitor.cinnamon_0", true},  // Cinnamon's panel applet
      {"org.kde.StatusNotifierWatcher", false},      // a watcher shows nothing itself
      {"org.kde.StatusNotifierItem-42-1", false},
      {"org.x.StatusIcon.sn_watcher_1", false},  // xapp-sn-watcher's icons
      {"org.x.StatusIconMonitor", false},
      {":1.7", false},
  };
  for (const auto& [name, host] : cases) EXPECT_EQ(backends::IsHostName(name), host) << name;
}
