// The system's headers for the backend's own sources, in any place among the program's. The
// program's Windows declarations are read ahead of them, so the system's macros cannot reach
// those, and the calls the program routes give way to the system's.
#pragma once

#include "winapi/winapi.h"

#undef OpenClipboard
#undef GetClipboardData
#undef CloseClipboard
#undef GetKeyState

// The W forms throughout: the program's text is Unicode.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE  // NOLINT(bugprone-reserved-identifier): the C runtime's name
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <shellapi.h>

// Names of the framework's that the system headers turn into their A/W forms.
#undef FindResource
#undef MessageBox

namespace win32backend {

// A window class of the program's, registered once; false when it is not there to use (the
// reason in GetLastError).
inline bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor = nullptr) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace win32backend
