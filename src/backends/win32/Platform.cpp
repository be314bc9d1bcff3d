// The Windows platform: the message box, the message loop and OLE; it makes the form window
// (FormWindow.cpp), the controls (Controls.cpp), the timers (Timers.cpp), the notification
// icon (TrayIcon.cpp) and the page pane (BrowserPeer.cpp).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "backends/win32/Backend.h"
#include "backends/win32/Win32.h"
#include "browser/SystemErrorText.h"
#include "forms/Exceptions.h"
#include "forms/Peers.h"
#include "forms/Utf8.h"

namespace win32backend {

std::wstring Wide(std::string_view text) {
  std::u16string wide = forms::Utf16FromUtf8(text);
  return {wide.begin(), wide.end()};
}

std::string Narrow(std::wstring_view text) {
  return forms::Utf8FromUtf16(std::u16string(text.begin(), text.end()));
}

int Scale(int pixels) {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    int value = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return MulDiv(pixels, dpi, 96);
}

void FailWithSystemError(const std::string& what, std::uint32_t code) {
  throw EOutOfResources(what + ": " +
                        browser::SystemErrorText(static_cast<std::int32_t>(code))
                            .value_or("system error " + std::to_string(code)));
}

void SayDegraded(const std::string& what) {
  static std::set<std::string> said;
  if (!said.insert(what).second) return;
  OutputDebugStringW(Wide("vellumi: " + what + "\n").c_str());
}

namespace {

std::map<const void*, MessageFilter>& Filters() {
  static std::map<const void*, MessageFilter> filters;
  return filters;
}

bool& OleStarted() {
  static bool started = false;
  return started;
}

LRESULT CALLBACK RaiseBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    SetWindowPos(reinterpret_cast<HWND>(wParam), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class Win32Platform : public forms::Platform {
 public:
  void Initialize() override {
    // The page pane is an OLE control on this thread: without OLE there is no page to show,
    // which is the program's one job.
    HRESULT started = OleInitialize(nullptr);
    if (FAILED(started)) {
      FailWithSystemError("The page pane cannot be started", static_cast<std::uint32_t>(started));
    }
    OleStarted() = true;
    ApplicationWindow();
    StartKeyWatch();
  }
  void SetTitle(const std::string& title) override {
    SetWindowTextW(ApplicationWindow(), Wide(title).c_str());
  }
  int ShowMessageBox(forms::FormPeer* form, const std::string& text, const std::string& caption,
                     unsigned flags) override {
    HWND owner = form != nullptr ? ClientWindow(*form) : nullptr;
    if (owner != nullptr && !IsWindowVisible(owner)) owner = nullptr;
    // A box of no window's (a refused second start) would open under the running copy's
    // always-on-top window, at the same centre of the screen, where nobody sees it: it is put
    // above as it comes up.
    HHOOK hook = nullptr;
    if (owner == nullptr) {
      flags |= MB_TOPMOST | MB_SETFOREGROUND;
      hook = SetWindowsHookExW(WH_CBT, RaiseBox, nullptr, GetCurrentThreadId());
      if (hook == nullptr) {
        SayDegraded("a box of no window's cannot be raised: it may open under the running copy");
      }
    }
    int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), flags);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    return answer;
  }
  std::unique_ptr<forms::FormPeer> CreateFormPeer() override { return CreateFormWindow(); }
  std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& parent) override {
    return win32backend::CreateLabel(parent);
  }
  std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& parent) override {
    return win32backend::CreateEdit(parent);
  }
  std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& parent) override {
    return win32backend::CreateButton(parent);
  }
  std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& parent) override {
    return win32backend::CreateCheckBox(parent);
  }
  std::unique_ptr<forms::TimerPeer> CreateTimer() override { return CreateTimerPeer(); }
  std::unique_ptr<forms::TrayPeer> CreateTray(forms::FormPeer& /*owner*/) override {
    return CreateNotifyIcon();
  }

  void RunLoop() override {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (Filtered(message)) continue;
      HWND form = CurrentFormWindow();
      // The dialog manager gives Tab, Shift+Tab and the arrow keys their meaning.
      if (form != nullptr && IsDialogMessageW(form, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  void QuitLoop() override { PostQuitMessage(0); }

 private:
  static bool Filtered(MSG& message) {
    for (auto& [owner, filter] : Filters()) {
      if (filter(&message)) return true;
    }
    return false;
  }
};

}  // namespace

void SetMessageFilter(const void* owner, MessageFilter filter) {
  if (filter) {
    Filters()[owner] = std::move(filter);
  } else {
    Filters().erase(owner);
  }
}

void EndOle() {
  if (OleStarted()) OleUninitialize();
  OleStarted() = false;
}

}  // namespace win32backend

forms::Platform& forms::CurrentPlatform() {
  static win32backend::Win32Platform platform;
  return platform;
}
