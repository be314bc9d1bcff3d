// The tray icon's mouse events as every backend raises them. Systems report presses and
// releases differently (Windows replaces the second press of a double-click with a
// double-click message; GTK reports that press and then the double-click); each backend feeds
// in what its system said, and the form sees one sequence everywhere:
//   a press: Down; a press that completes a double-click: Down, then DoubleClick;
//   a release: Up, then Click when the press it ends was on the icon and did not complete a
//   double-click.
// So a double-click is Down, Up, Click, Down, DoubleClick, Up: the first click of a double-click
// is a click, as it is on Windows, since nothing could know a second one is coming.
#pragma once

#include <array>
#include <functional>

#include "forms/Peers.h"

namespace backends {

class TrayClicks {
 public:
  using Raise = std::function<void(forms::TrayMouse, int button)>;

  // Buttons as the framework numbers them: 1 left, 2 middle, 3 right; others are not raised.
  void Pressed(int button, const Raise& raise);
  // The press just reported completes a double-click.
  void DoublePressed(int button, const Raise& raise);
  void Released(int button, const Raise& raise);
  // A host that reports no buttons, only that the user activated the icon (a
  // StatusNotifierItem's Activate, its "bring it back"): a left double-click, which restores on
  // every other backend.
  void Activated(const Raise& raise);

 private:
  // What each button's last press was, until it is let go.
  enum class Press { NotDown, Single, Double };
  std::array<Press, 4> presses_{};
};

}  // namespace backends
