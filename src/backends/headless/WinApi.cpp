// The Windows calls of winapi.h on the headless desktop: the one-copy mutex, the clipboard as the
// test scripted it, ShowWindow and GetKeyState, each recorded in the desktop's calls.
#include <string>

#include "backends/headless/HeadlessDesktop.h"
#include "forms/Utf8.h"
#include "winapi/winapi.h"

using headless::CurrentDesktop;
using headless::Desktop;

namespace {

// The names the registered formats stand for, as the desktop registered them.
const std::string* FormatName(Desktop& d, UINT format) { return d.Windows.formats.Name(format); }

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initialOwner*/, LPCSTR name) {
  Desktop& d = CurrentDesktop();
  d.Calls.push_back(std::string("CreateMutexA(") + name + ")");
  if (d.MutexFails) {
    d.Windows.lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  bool exists = d.MutexHeldElsewhere || d.Mutexes.count(name) != 0;
  d.Mutexes.insert(name);
  d.Windows.lastError = exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
  static int token;
  return &token;
}

DWORD GetLastError() {
  Desktop& d = CurrentDesktop();
  d.Calls.emplace_back("GetLastError");
  return d.Windows.lastError;
}

BOOL CloseHandle(HANDLE /*handle*/) {
  CurrentDesktop().Calls.emplace_back("CloseHandle");
  return TRUE;
}

BOOL OpenClipboard(HWND /*owner*/) {
  Desktop& d = CurrentDesktop();
  d.Calls.emplace_back("OpenClipboard");
  if (d.ClipboardOpenFails) return FALSE;
  d.Windows.clipboardOpen = true;
  return TRUE;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  return name != nullptr ? CurrentDesktop().Windows.formats.Register(name) : 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Desktop& d = CurrentDesktop();
  const std::string* name = FormatName(d, format);
  return name != nullptr && d.ClipboardFormats.count(*name) != 0 ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT format) {
  Desktop& d = CurrentDesktop();
  if (format != CF_TEXT) {
    if (!d.Windows.clipboardOpen || IsClipboardFormatAvailable(format) == FALSE) return nullptr;
    d.Windows.formatData = d.ClipboardFormats.at(*FormatName(d, format));
    return &d.Windows.formatData;
  }
  d.Calls.emplace_back("GetClipboardData");
  if (d.WhileReadingClipboard) d.WhileReadingClipboard();
  if (!d.Windows.clipboardOpen || !d.ClipboardText) return nullptr;
  // The text format is a zero-terminated text of the system code page: UTF-8 here.
  d.Windows.clipboardCopy = forms::ValidUtf8(*d.ClipboardText);
  d.Windows.clipboardHandleOut = true;
  return &d.Windows.clipboardCopy;
}

LPVOID GlobalLock(HGLOBAL memory) {
  CurrentDesktop().Calls.emplace_back("GlobalLock");
  if (memory == nullptr) return nullptr;
  return static_cast<std::string*>(memory)->data();
}

SIZE_T GlobalSize(HGLOBAL memory) {
  return memory != nullptr ? static_cast<std::string*>(memory)->size() : 0;
}

BOOL GlobalUnlock(HGLOBAL /*memory*/) {
  CurrentDesktop().Calls.emplace_back("GlobalUnlock");
  return TRUE;
}

BOOL CloseClipboard() {
  Desktop& d = CurrentDesktop();
  d.Calls.emplace_back("CloseClipboard");
  d.Windows.clipboardOpen = false;
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  Desktop& d = CurrentDesktop();
  d.Calls.push_back("ShowWindow(" + std::to_string(command) + ")");
  auto* form = reinterpret_cast<headless::Form*>(window);
  if (form == nullptr) return FALSE;
  bool wasVisible = form->State == headless::WindowState::Normal;
  if (command == SW_RESTORE) form->State = headless::WindowState::Normal;
  return wasVisible ? TRUE : FALSE;
}

SHORT GetKeyState(int key) {
  Desktop& d = CurrentDesktop();
  bool down = d.KeysDown.count(key) != 0 || d.Tapped.erase(key) != 0;
  return down ? static_cast<SHORT>(-128) : static_cast<SHORT>(0);
}
