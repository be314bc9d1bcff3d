#include "backends/gtk/ClipboardReader.h"

#include <cstdlib>
#include <memory>

#include "backends/gtk/DataControlClipboard.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/X11Clipboard.h"

namespace gtkbackend {

ClipboardReader& ClipboardReader::Get() {
  static std::unique_ptr<ClipboardReader> reader = [] {
    std::unique_ptr<ClipboardReader> chosen;
    if (DataControl* control = DataControl::Get(); control != nullptr) {
      chosen = std::make_unique<DataControlClipboard>(*control);
    } else {
      // Without data-control every copy of a Wayland session reaches XWayland's clipboard.
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      chosen = std::make_unique<X11Clipboard>(wayland != nullptr && wayland[0] != '\0');
    }
    return chosen;
  }();
  return *reader;
}

void ClipboardReader::Count(const backends::SeenCopy& copy) {
  if (copies_.Counts(copy)) KeyWatch::Get().TapCopy();
}

}  // namespace gtkbackend
