// The compositor's Wayland clipboard through a data-control device, which sees every copy,
// whoever made it, without the focus. The X selections still tell the program's own copies
// (they reach the compositor through XWayland), when an X application's copy has landed, and
// what an X application's copy offers where the compositor's bridge drops it.
#pragma once

#include "backends/gtk/ClipboardReader.h"
#include "backends/gtk/DataControl.h"
#include "backends/gtk/X11Clipboard.h"

namespace gtkbackend {

class DataControlClipboard : public ClipboardReader {
 public:
  // Over `control`; the X selections over `connection`; a copy counted is a Ctrl+C tapped on
  // `keys`. All three outlive it.
  DataControlClipboard(DataControl& control, XConnection& connection, KeyWatch& keys);
  ~DataControlClipboard() override;

  void WaitForCopy(std::chrono::milliseconds limit) override;
  void WaitForOwnCopy(std::chrono::milliseconds limit) override;
  std::optional<std::string> ReadText(std::chrono::milliseconds limit) override;
  bool Offers(const std::string& target, std::chrono::milliseconds limit) override;
  std::optional<std::string> Read(const std::string& target,
                                  std::chrono::milliseconds limit) override;

 private:
  // A new content of the Wayland clipboard; from the main loop.
  void LookAtCopy();
  // An X application's copy reaches the Wayland clipboard a moment after XWayland's.
  void WaitForWaylandCopy(std::chrono::milliseconds limit);
  // The copy is an X application's, not a Wayland application's that XWayland is handed.
  bool AnXApplicationsCopy();

  DataControl& control_;
  X11Clipboard x11_;
};

}  // namespace gtkbackend
