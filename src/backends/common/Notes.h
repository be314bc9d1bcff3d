// What a desktop backend does without, said once where the platform keeps such notes (Peers.h:
// a line on stderr on Linux): each note by name, its words here, so that one table names them
// all. What the system said (an error's message, a name) goes with a note as its detail.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace backends {

enum class Note {
  // The X display cannot be opened: the program ends. Detail: the display's name.
  NoDisplay,
  // The key watcher's and the clipboard reader's own connection to the X server.
  NoSecondXConnection,
  NoXInput2,
  NoXFixes,
  // The data-control connection, where WAYLAND_DISPLAY names a compositor.
  NoWaylandConnection,
  WaylandConnectionBroke,
  // The D-Bus notification area. Detail: D-Bus's message; for TrayNameLost, the name.
  TrayItemNotMade,
  TrayMenuNotMade,
  TrayRefused,
  TrayNameLost,
};

// The words of `note`, with its detail.
std::string NoteText(Note note, std::string_view detail = {});

// The lines a platform has said: each is said once, however often it comes.
class SaidOnce {
 public:
  // True the first time `line` comes.
  bool First(const std::string& line) { return said_.insert(line).second; }

 private:
  std::set<std::string> said_;
};

}  // namespace backends
