#include "backends/common/Notes.h"

#include "backends/common/CopyWait.h"

namespace backends {

std::string NoteText(Note note, std::string_view detail) {
  std::string named(detail);
  switch (note) {
    case Note::NoDisplay:
      return "cannot open the X display " + named;
    case Note::NoSecondXConnection:
      return "no second connection to the X server: Ctrl+C in other applications is not seen, "
             "and their copies are not read";
    case Note::NoXInput2:
      return "the X server has no XInput2: keys are read at each 90 ms sample, so a Ctrl+C "
             "tapped between two samples is missed and a copy that lands after its Ctrl+C is "
             "not awaited";
    case Note::NoXFixes:
      return "the X server has no XFixes: a copy cannot be seen landing, so every Ctrl+C waits " +
             std::to_string(kCopyWait.count()) + " ms before the clipboard is read";
    case Note::NoWaylandConnection:
      return "no connection to the Wayland compositor: copies in Wayland applications are seen "
             "only where it passes them on to XWayland";
    case Note::WaylandConnectionBroke:
      return "the Wayland connection broke: copies are no longer seen";
    case Note::TrayItemNotMade:
      return "the notification area's item cannot be made: " + named;
    case Note::TrayMenuNotMade:
      return "the notification area's menu cannot be made: " + named;
    case Note::TrayRefused:
      return "the notification area did not take the icon: " + named;
    case Note::TrayNameLost:
      return "the bus name " + named + " is lost: the notification area does not show the icon";
  }
  return named;
}

}  // namespace backends
