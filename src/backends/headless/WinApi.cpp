// The Windows calls of winapi.h on the headless desktop: the one-copy mutex, the clipboard as the
// test scripted it, ShowWindow and GetKeyState, each recorded in the desktop's calls.
#include <string>

#include "backends/common/ClipboardFormats.h"
#include "backends/headless/HeadlessDesktop.h"
#include "forms/Utf8.h"
#include "winapi/winapi.h"

namespace headless {
namespace {

// Stands for the platform's process-wide state behind the Windows calls.
struct Kernel {
  // Written only by CreateMutexA and left alone by GetLastError, so repeated reads give the same
  // code.
  DWORD lastError = ERROR_SUCCESS;
  bool clipboardOpen = false;
  std::string clipboardCopy;
  bool clipboardHandleOut = false;
  backends::ClipboardFormats formats;
  std::string formatData;
};

Kernel& TheKernel() {
  static Kernel kernel;
  return kernel;
}

const std::string* FormatName(UINT format) { return TheKernel().formats.Name(format); }

}  // namespace

// Assigns a fresh Kernel over the old one in place: the error code, the open flag and the
// registered formats go, while what the test set on Desktop stays.
void ForgetWindowsState() { TheKernel() = Kernel{}; }

}  // namespace headless

using headless::Desktop;
using headless::FormatName;
using headless::TheKernel;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initialOwner*/, LPCSTR name) {
  Desktop& d = Desktop::Get();
  d.Calls.push_back(std::string("CreateMutexA(") + name + ")");
  if (d.MutexFails) {
    TheKernel().lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // Looked up before the insert, since afterwards even the first caller would find the name taken.
  // With MutexHeldElsewhere unset, the first call with a name leaves ERROR_SUCCESS and the second
  // ERROR_ALREADY_EXISTS; both return a handle, so only GetLastError tells them apart.
  bool exists = d.MutexHeldElsewhere || d.Mutexes.count(name) != 0;
  d.Mutexes.insert(name);
  TheKernel().lastError = exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
  static int token;
  return &token;
}

DWORD GetLastError() {
  Desktop::Get().Calls.emplace_back("GetLastError");
  return TheKernel().lastError;
}

BOOL CloseHandle(HANDLE /*handle*/) {
  Desktop::Get().Calls.emplace_back("CloseHandle");
  return TRUE;
}

BOOL OpenClipboard(HWND /*owner*/) {
  Desktop& d = Desktop::Get();
  d.Calls.emplace_back("OpenClipboard");
  if (d.ClipboardOpenFails) return FALSE;
  TheKernel().clipboardOpen = true;
  return TRUE;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  return name != nullptr ? TheKernel().formats.Register(name) : 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  const std::string* name = FormatName(format);
  return name != nullptr && Desktop::Get().ClipboardFormats.count(*name) != 0 ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT format) {
  Desktop& d = Desktop::Get();
  if (format != CF_TEXT) {
    if (!TheKernel().clipboardOpen || IsClipboardFormatAvailable(format) == FALSE) return nullptr;
    TheKernel().formatData = d.ClipboardFormats.at(*FormatName(format));
    return &TheKernel().formatData;
  }
  d.Calls.emplace_back("GetClipboardData");
  // The test's hook runs before the checks, so text it changes, or a CloseClipboard it makes,
  // already counts for this read.
  if (d.WhileReadingClipboard) d.WhileReadingClipboard();
  if (!TheKernel().clipboardOpen || !d.ClipboardText) return nullptr;
  // The text format is a zero-terminated text of the system code page: UTF-8 here.
  TheKernel().clipboardCopy = forms::ValidUtf8(*d.ClipboardText);
  TheKernel().clipboardHandleOut = true;
  return &TheKernel().clipboardCopy;
}

LPVOID GlobalLock(HGLOBAL memory) {
  Desktop::Get().Calls.emplace_back("GlobalLock");
  if (memory == nullptr) return nullptr;
  // A memory handle here is the address of one of Kernel's strings, as GetClipboardData returned
  // it; the cast holds for no other pointer.
  return static_cast<std::string*>(memory)->data();
}

SIZE_T GlobalSize(HGLOBAL memory) {
  return memory != nullptr ? static_cast<std::string*>(memory)->size() : 0;
}

BOOL GlobalUnlock(HGLOBAL /*memory*/) {
  Desktop::Get().Calls.emplace_back("GlobalUnlock");
  return TRUE;
}

BOOL CloseClipboard() {
  Desktop::Get().Calls.emplace_back("CloseClipboard");
  TheKernel().clipboardOpen = false;
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  Desktop& d = Desktop::Get();
  d.Calls.push_back("ShowWindow(" + std::to_string(command) + ")");
  auto* form = reinterpret_cast<headless::Form*>(window);
  if (form == nullptr) return FALSE;
  // Taken before the state changes, because the result tells of the time before the call. A form
  // not in the Normal state returns FALSE for SW_RESTORE and becomes Normal; the same call again
  // returns TRUE.
  bool wasVisible = form->State == headless::WindowState::Normal;
  if (command == SW_RESTORE) form->State = headless::WindowState::Normal;
  return wasVisible ? TRUE : FALSE;
}

SHORT GetKeyState(int key) {
  Desktop& d = Desktop::Get();
  // A tap is used up by the first read that needs it, so it shows as down once; while the key is
  // also in KeysDown, the erase is not reached and the tap waits. As a SHORT, -128 is 0xFF80: the
  // high bit says down, the low toggle bit is clear.
  bool down = d.KeysDown.count(key) != 0 || d.Tapped.erase(key) != 0;
  return down ? static_cast<SHORT>(-128) : static_cast<SHORT>(0);
}
