// The process entry on Linux: runs the program's entry function, then lets the framework
// destroy the window and its components (the tray icon goes with them).
#include "forms/Peers.h"
#include "winapi/winapi.h"

int main(int /*argc*/, char** /*argv*/) {
  // The command line is ignored, as the program reads no configuration.
  int code = WinMain(nullptr, nullptr, nullptr, 1);
  forms::DestroyForms();
  return code;
}
