// The notification-area icon: Shell_NotifyIconW with the application icon and its hint, the
// mouse reported to the framework, and the icon added again when the shell restarts.
#include <memory>
#include <string>

#include "backends/common/TrayClicks.h"
#include "backends/win32/Backend.h"
#include "backends/win32/Win32.h"

namespace win32backend {
namespace {

constexpr wchar_t kTrayClass[] = L"VellumiTrayIcon";
constexpr UINT kCallback = WM_APP + 10;
constexpr UINT kIconId = 1;

class NotifyIcon : public forms::TrayPeer {
 public:
  NotifyIcon() {
    // A top-level window, never shown: the shell's restart is announced only to those. Without
    // it there is no icon, which Add reports.
    if (!RegisterWindowClass(kTrayClass, Proc)) return;
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~NotifyIcon() override {
    if (added_) Remove();
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  bool Add(const std::string& hint, std::string_view /*ico*/) override {
    if (window_ == nullptr) return false;
    hint_ = Wide(hint);
    if (icon_ == nullptr) {
      // The executable's own icon, in the size the notification area draws.
      icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                            GetSystemMetrics(SM_CXSMICON),
                                            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallback;
    data.hIcon = icon_;
    hint_.copy(data.szTip, std::min<std::size_t>(hint_.size(), std::size(data.szTip) - 1));
    added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return added_;
  }

  // The shell shows what it took, and takes it again when Explorer restarts.
  bool Shown() override { return added_; }

  bool Remove() override {
    NOTIFYICONDATAW data = Data();
    bool removed = Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
    if (removed) added_ = false;
    return removed;
  }

 private:
  NOTIFYICONDATAW Data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    return data;
  }

  void Mouse(UINT event) {
    // The system's callback messages, with buttons as the framework numbers them: 1 left,
    // 2 middle, 3 right. The double-click message stands in for the second press.
    struct Event {
      UINT message;
      enum { Press, DoublePress, Release } kind;
      int button;
    };
    static constexpr Event events[] = {
        {WM_LBUTTONDOWN, Event::Press, 1},         {WM_MBUTTONDOWN, Event::Press, 2},
        {WM_RBUTTONDOWN, Event::Press, 3},         {WM_LBUTTONUP, Event::Release, 1},
        {WM_MBUTTONUP, Event::Release, 2},         {WM_RBUTTONUP, Event::Release, 3},
        {WM_LBUTTONDBLCLK, Event::DoublePress, 1}, {WM_MBUTTONDBLCLK, Event::DoublePress, 2},
        {WM_RBUTTONDBLCLK, Event::DoublePress, 3},
    };
    for (const Event& e : events) {
      if (e.message != event) continue;
      if (e.kind == Event::Release) {
        clicks_.Released(e.button, OnMouse);
      } else {
        clicks_.Pressed(e.button, OnMouse);
        if (e.kind == Event::DoublePress) clicks_.DoublePressed(e.button, OnMouse);
      }
    }
  }

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    auto* self = reinterpret_cast<NotifyIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == kCallback && wParam == kIconId) {
      self->Mouse(static_cast<UINT>(lParam));
      return 0;
    }
    if (self != nullptr && message == WM_ENDSESSION && wParam != FALSE && self->added_) {
      // The session ends without the program's own exit: the icon goes now.
      self->Remove();
      return 0;
    }
    if (self != nullptr && message == taskbarCreated && self->added_) {
      // A new shell has an empty notification area. The message also comes when the icon is
      // still there (a change of the screen's resolution): the old one goes first, so it is
      // neither doubled nor lost.
      self->Remove();
      self->Add(Narrow(self->hint_), {});
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring hint_;
  bool added_ = false;
  backends::TrayClicks clicks_;
};

}  // namespace

std::unique_ptr<forms::TrayPeer> CreateNotifyIcon() { return std::make_unique<NotifyIcon>(); }

}  // namespace win32backend
