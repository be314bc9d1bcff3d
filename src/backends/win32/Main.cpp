// The process entry on Windows: runs the program's entry function with the usual GUI
// arguments, then lets the framework destroy the window and its components (the tray icon
// and the page pane go with them) while COM is still up on this thread.
#include "backends/win32/Backend.h"
#include "backends/win32/Win32.h"
#include "forms/Peers.h"
#include "winapi/winapi.h"

int main() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  int code = WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineA(), show);
  forms::DestroyForms();
  win32backend::EndOle();
  return code;
}
