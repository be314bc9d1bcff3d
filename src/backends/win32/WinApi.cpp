// The calls the program routes through the backend on Windows: the clipboard read as UTF-16
// and handed on as UTF-8, once the copying application has put its text there, and key
// samples that do not lose a tap between two ticks.
#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>

#include "backends/common/CopyWait.h"
#include "backends/common/KeyTaps.h"
#include "backends/win32/Backend.h"
#include "backends/win32/Win32.h"

namespace win32backend {
namespace {

using Clock = std::chrono::steady_clock;

struct KeyWatch {
  HHOOK hook = nullptr;
  backends::KeyTaps taps;
  bool held[256] = {};
  // The clipboard's sequence number when the last Ctrl+C went down, and when.
  DWORD copySequence = 0;
  Clock::time_point copyAt{};
  bool copyPending = false;
};

KeyWatch& Watch() {
  static KeyWatch watch;
  return watch;
}

int GenericKey(DWORD key) {
  switch (key) {
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return static_cast<int>(key);
  }
}

bool Held(int key) {
  return (::GetKeyState(key) & 0x8000) != 0 || (GetAsyncKeyState(key) & 0x8000) != 0;
}

// Only records which keys go down and up: never blocks, changes or swallows input.
LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    KeyWatch& watch = Watch();
    int key = GenericKey(event->vkCode);
    if (key > 0 && key < 256) {
      auto now = Clock::now();
      bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
      bool changed = down != watch.held[key];
      if (down && changed) {
        watch.taps.Pressed(key, now);
        if (key == 'C' && (watch.held[VK_CONTROL] || Held(VK_CONTROL))) {
          watch.copySequence = GetClipboardSequenceNumber();
          watch.copyAt = now;
          watch.copyPending = true;
        }
      } else if (!down) {
        watch.taps.Released(key, now);
      }
      watch.held[key] = down;
      if (changed && backends::SampledKey(key)) NotifyKeyChange();
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Lets the hook run while the program waits, without running any of the program's handlers.
void Pause() {
  MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_SENDMESSAGE, 0);
  MSG message{};
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Until the clipboard changes after the last Ctrl+C, or the copy's time is up.
void WaitForCopy() {
  KeyWatch& watch = Watch();
  if (!watch.copyPending) return;
  auto deadline = watch.copyAt + backends::kCopyWait;
  while (GetClipboardSequenceNumber() == watch.copySequence && Clock::now() < deadline) Pause();
  watch.copyPending = false;
}

struct Clipboard {
  bool open = false;
  HGLOBAL text = nullptr;
};

Clipboard& TheClipboard() {
  static Clipboard clipboard;
  return clipboard;
}

}  // namespace

void StartKeyWatch() {
  KeyWatch& watch = Watch();
  if (watch.hook != nullptr) return;
  watch.hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, GetModuleHandleW(nullptr), 0);
  if (watch.hook == nullptr) {
    // The key state is still sampled at each tick, so Ctrl+C works when held for one.
    SayDegraded(
        "no keyboard hook: a Ctrl+C tapped between two 90 ms samples is missed, and a copy "
        "that lands after its Ctrl+C is not awaited");
  }
}

}  // namespace win32backend

using win32backend::TheClipboard;

BOOL winapi::OpenClipboard(HWND hWndNewOwner) {
  win32backend::WaitForCopy();
  // The copying application may still hold the clipboard open for a moment.
  auto deadline = win32backend::Clock::now() + std::chrono::milliseconds(100);
  BOOL opened = ::OpenClipboard(hWndNewOwner);
  while (opened == FALSE && win32backend::Clock::now() < deadline) {
    win32backend::Pause();
    opened = ::OpenClipboard(hWndNewOwner);
  }
  TheClipboard().open = opened != FALSE;
  return opened;
}

HANDLE winapi::GetClipboardData(UINT uFormat) {
  win32backend::Clipboard& clipboard = TheClipboard();
  if (uFormat != CF_TEXT) return ::GetClipboardData(uFormat);
  if (!clipboard.open) return nullptr;
  // The system code page cannot hold every character; UTF-16 can, and the program's text is
  // UTF-8.
  HANDLE wide = ::GetClipboardData(CF_UNICODETEXT);
  if (wide == nullptr) return nullptr;
  const auto* chars = static_cast<const wchar_t*>(GlobalLock(wide));
  if (chars == nullptr) return nullptr;
  // The block need not hold a terminating zero; never read past it.
  std::size_t length = wcsnlen(chars, GlobalSize(wide) / sizeof(wchar_t));
  std::string text = win32backend::Narrow(std::wstring_view(chars, length));
  GlobalUnlock(wide);

  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (copy == nullptr) return nullptr;
  void* bytes = GlobalLock(copy);
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  GlobalUnlock(copy);
  if (clipboard.text != nullptr) GlobalFree(clipboard.text);
  clipboard.text = copy;
  return copy;
}

BOOL winapi::CloseClipboard() {
  win32backend::Clipboard& clipboard = TheClipboard();
  // The text handed out lives as long as the clipboard is open, as the system's does.
  if (clipboard.text != nullptr) {
    GlobalFree(clipboard.text);
    clipboard.text = nullptr;
  }
  if (!clipboard.open) return FALSE;
  clipboard.open = false;
  return ::CloseClipboard();
}

SHORT winapi::GetKeyState(int nVirtKey) {
  win32backend::KeyWatch& watch = win32backend::Watch();
  bool held = win32backend::Held(nVirtKey);
  bool down = watch.taps.Down(nVirtKey, held, win32backend::Clock::now());
  return down ? static_cast<SHORT>(-0x8000) : static_cast<SHORT>(0);
}
