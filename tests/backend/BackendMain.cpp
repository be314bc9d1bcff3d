// The backend's tests against a real server: the private one tests/backend/private_server.py
// starts and names in DISPLAY (and WAYLAND_DISPLAY).
// Before X11's headers, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
  // The fake clipboard owners run in threads of their own, each on its own connection.
  XInitThreads();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
