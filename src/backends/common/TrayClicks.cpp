/*
 * Remembers for each button how it was last pressed, so that its release can tell whether a Click
 * follows the Up.
 */
#include "backends/common/TrayClicks.h"

namespace backends {
namespace {

// Also keeps the button a valid index into the four entries of presses_.
bool Known(int button) { return button >= 1 && button <= 3; }

void Send(const TrayClicks::Raise& raise, forms::TrayMouse action, int button) {
  if (raise) raise(action, button);
}

}  // namespace

void TrayClicks::Pressed(int button, const Raise& raise) {
  if (!Known(button)) return;
  presses_[button] = Press::Single;
  Send(raise, forms::TrayMouse::Down, button);
}

void TrayClicks::DoublePressed(int button, const Raise& raise) {
  if (!Known(button)) return;
  presses_[button] = Press::Double;
  Send(raise, forms::TrayMouse::DoubleClick, button);
}

void TrayClicks::Released(int button, const Raise& raise) {
  if (!Known(button)) return;
  // A release whose press went to some other window (dragged onto the icon) is no click.
  bool click = presses_[button] == Press::Single;
  // Cleared before the events go out: a second release with no press in between raises Up without
  // Click.
  presses_[button] = Press::NotDown;
  Send(raise, forms::TrayMouse::Up, button);
  if (click) Send(raise, forms::TrayMouse::Click, button);
}

void TrayClicks::Activated(const Raise& raise) {
  Pressed(1, raise);
  Released(1, raise);
  // DoublePressed raises DoubleClick alone, so the second Down has to come from here.
  Pressed(1, raise);
  DoublePressed(1, raise);
  Released(1, raise);
}

}  // namespace backends
