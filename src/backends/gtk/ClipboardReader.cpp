#include "backends/gtk/ClipboardReader.h"

#include <cstdlib>

#include "backends/gtk/DataControlClipboard.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/X11Clipboard.h"

namespace gtkbackend {

std::unique_ptr<ClipboardReader> ClipboardReader::Choose(XConnection& connection, KeyWatch& keys,
                                                         DataControl* control) {
  if (control != nullptr) {
    return std::make_unique<DataControlClipboard>(*control, connection, keys);
  }
  // Without data-control every copy of a Wayland session reaches XWayland's clipboard.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && wayland[0] != '\0') {
    return std::make_unique<X11Clipboard>(connection, keys, X11Clipboard::Copies::Counted);
  }
  return std::make_unique<X11Clipboard>(connection, keys, X11Clipboard::Copies::Read);
}

void ClipboardReader::Count(const backends::SeenCopy& copy) {
  if (copies_.Counts(copy)) keys_.TapCopy();
}

}  // namespace gtkbackend
