// What the form asks of each of its native controls, found from the control's window.
#pragma once

#include "backends/win32/Win32.h"

namespace win32backend {

// A native control's window carries its peer, so the form can hand it its notifications
// and ask the colour of its text.
class NativeControl {
 public:
  NativeControl() = default;
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;
  NativeControl(NativeControl&&) = delete;
  NativeControl& operator=(NativeControl&&) = delete;
  virtual ~NativeControl() = default;
  virtual void Command(unsigned /*code*/) {}
  COLORREF TextColor = 0;

  static NativeControl* Of(HWND window) {
    return reinterpret_cast<NativeControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
};

}  // namespace win32backend
