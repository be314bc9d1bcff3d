/*
 * Picks the one reader the program uses and turns a copy that counts into a tapped Ctrl+C. Get
 * chooses at its first call and keeps that choice: DataControlClipboard where there is a
 * data-control device, otherwise an X11Clipboard.
 */
#include "backends/gtk/ClipboardReader.h"

#include <cstdlib>

#include "backends/gtk/DataControlClipboard.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/X11Clipboard.h"

namespace gtkbackend {

ClipboardReader& ClipboardReader::Get() {
  static ClipboardReader& reader = []() -> ClipboardReader& {
    if (DataControl* control = DataControl::Get(); control != nullptr) {
      static DataControlClipboard chosen(*control);
      return chosen;
    }
    // Without data-control every copy of a Wayland session reaches XWayland's clipboard.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY is treated like an unset one: no Wayland session.
    if (wayland != nullptr && wayland[0] != '\0') {
      static X11Clipboard chosen = X11Clipboard::CountingCopies();
      return chosen;
    }
    static X11Clipboard chosen = X11Clipboard::ReadingOnly();
    return chosen;
  }();
  return reader;
}

void ClipboardReader::Count(const backends::SeenCopy& copy) {
  if (copies_.Counts(copy)) KeyWatch::Get().TapCopy();
}

}  // namespace gtkbackend
