// The form window, and the application's top-level window that owns it and carries its
// taskbar button; the controls reach the form through Backend.h.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "backends/win32/Backend.h"
#include "backends/win32/NativeControl.h"
#include "backends/win32/Win32.h"
#include "forms/Peers.h"

namespace win32backend {
namespace {

constexpr wchar_t kApplicationClass[] = L"VellumiApplication";
constexpr wchar_t kFormClass[] = L"VellumiForm";
// The form hides itself once the application window has been minimised.
constexpr UINT kMinimizeForm = WM_APP + 1;
// A sampled key changed while another application had the keyboard; the timer of that name
// when the program's own window had it.
constexpr UINT kKeyChange = WM_APP + 2;
constexpr UINT_PTR kKeyChangeTimer = 1;

bool& KeyChangePosted() {
  static bool posted = false;
  return posted;
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The form a window belongs to, as the window keeps it: the form's own window, and the
// application window, which holds the one form the program has.
class FormWindow;
FormWindow* FormOf(HWND window) {
  return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

class FormWindow : public forms::FormPeer {
 public:
  FormWindow() {
    window_ =
        CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, 0, ApplicationWindow(), nullptr, Instance(), nullptr);
    if (window_ == nullptr) FailWithSystemError("The window cannot be created", GetLastError());
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(ApplicationWindow(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~FormWindow() override {
    if (FormOf(ApplicationWindow()) == this)
      SetWindowLongPtrW(ApplicationWindow(), GWLP_USERDATA, 0);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    if (brush_ != nullptr) DeleteObject(brush_);
  }

  HWND Window() const { return window_; }

  void Apply(const forms::FormLook& look) override {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (look.SystemMenu) style |= WS_SYSMENU;
    if (look.Minimize) style |= WS_MINIMIZEBOX;
    if (look.Maximize) style |= WS_MAXIMIZEBOX;
    if (look.Sizeable) style |= WS_THICKFRAME;
    DWORD exStyle = WS_EX_CONTROLPARENT | (look.StayOnTop ? WS_EX_TOPMOST : 0);
    SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    SetWindowTextW(window_, Wide(look.Caption).c_str());
    // The system's own button face, which the native controls paint with too.
    constexpr std::uint32_t kButtonFace = 0xF0F0F0;
    if (brush_ != nullptr) DeleteObject(brush_);
    brush_ = look.Color == kButtonFace ? nullptr : CreateSolidBrush(look.Color);
    color_ = look.Color == kButtonFace ? GetSysColor(COLOR_BTNFACE) : look.Color;

    RECT frame{0, 0, Scale(look.ClientWidth), Scale(look.ClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int left = look.ScreenCenter ? work.left + ((work.right - work.left) - width) / 2 : 0;
    int top = look.ScreenCenter ? work.top + ((work.bottom - work.top) - height) / 2 : 0;
    SetWindowPos(window_, look.StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, left, top, width, height,
                 SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  void SetIcon(std::string_view /*ico*/) override {
    // The same icon is the executable's own resource; the system picks the size it needs.
    auto big = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    auto small = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    for (HWND window : {window_, ApplicationWindow()}) {
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
      SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
  }

  void SetTabOrder(const std::vector<forms::ControlPeer*>& order) override {
    // The dialog manager tabs in window order, through windows marked as tab stops.
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) & ~WS_TABSTOP);
    }
    HWND previous = HWND_TOP;
    for (forms::ControlPeer* peer : order) {
      HWND child = WindowOfPeer(peer);
      if (child == nullptr) continue;
      SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) | WS_TABSTOP);
      SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      previous = child;
    }
  }

  void Show() override {
    ShowWindow(ApplicationWindow(), SW_SHOWNOACTIVATE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    if (focus_ != nullptr) ::SetFocus(focus_);
  }

  void HideMinimized() override { ShowWindow(ApplicationWindow(), SW_HIDE); }

  void ShowHidden() override {
    if (!IsWindowVisible(ApplicationWindow())) ShowWindow(ApplicationWindow(), SW_SHOWNOACTIVATE);
  }

  void RestoreActivate() override {
    ShowWindow(ApplicationWindow(), SW_RESTORE);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
  }

  // ShowWindow(SW_RESTORE) on the application window lands here: the form comes back into
  // view, and the focus stays where the user has it.
  void ApplicationRestored() {
    if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNOACTIVATE);
  }

  void ApplicationMinimized() {
    ShowWindow(window_, SW_HIDE);
    if (OnMinimized) OnMinimized();
  }

  HWND Handle() override { return ApplicationWindow(); }

  // A control's window joins the form.
  void Adopt(const forms::ControlPeer* peer, HWND child) { children_[peer] = child; }
  void Forget(const forms::ControlPeer* peer) { children_.erase(peer); }
  HWND WindowOfPeer(const forms::ControlPeer* peer) const {
    auto it = children_.find(peer);
    return it == children_.end() ? nullptr : it->second;
  }

  // Focus asked for while the form is not active is given when it becomes active.
  void Focus(HWND child) {
    focus_ = child;
    if (IsWindowVisible(window_)) ::SetFocus(child);
  }

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<LRESULT> handled = WindowCommand(message, wParam);
    if (!handled) handled = FocusMessage(message, wParam);
    if (!handled) handled = ControlMessage(message, wParam, lParam);
    if (!handled) handled = PaintMessage(message, wParam, lParam);
    return handled ? *handled : DefWindowProcW(window_, message, wParam, lParam);
  }

 private:
  // Minimising and closing: what the user asks of the window itself.
  std::optional<LRESULT> WindowCommand(UINT message, WPARAM wParam) {
    switch (message) {
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_MINIMIZE) return std::nullopt;
        // The application minimises, as a whole, and the form goes with it.
        ShowWindow(ApplicationWindow(), SW_MINIMIZE);
        return 0;
      case WM_SIZE:
        // Minimised some other way (the window manager, a shortcut): the same as above.
        if (wParam == SIZE_MINIMIZED) PostMessageW(window_, kMinimizeForm, 0, 0);
        return std::nullopt;
      case kMinimizeForm:
        if (IsIconic(window_)) ShowWindow(ApplicationWindow(), SW_MINIMIZE);
        return 0;
      case WM_CLOSE:
        if (OnCloseRequest) OnCloseRequest();
        return 0;
      default:
        return std::nullopt;
    }
  }

  // The control that had the focus gets it back whenever the form does.
  std::optional<LRESULT> FocusMessage(UINT message, WPARAM wParam) {
    switch (message) {
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
        } else if (focus_ != nullptr && IsWindow(focus_)) {
          ::SetFocus(focus_);
          return 0;
        }
        return std::nullopt;
      case WM_SETFOCUS:
        if (focus_ != nullptr && IsWindow(focus_)) ::SetFocus(focus_);
        return 0;
      default:
        return std::nullopt;
    }
  }

  // A control's notification, passed on to its peer.
  static std::optional<LRESULT> ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND) return std::nullopt;
    if (lParam != 0) {
      NativeControl* control = NativeControl::Of(reinterpret_cast<HWND>(lParam));
      if (control != nullptr) control->Command(HIWORD(wParam));
    }
    return 0;
  }

  // The form's colour behind it and its controls, and each control's text colour.
  std::optional<LRESULT> PaintMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN: {
        auto dc = reinterpret_cast<HDC>(wParam);
        NativeControl* control = NativeControl::Of(reinterpret_cast<HWND>(lParam));
        if (control != nullptr) SetTextColor(dc, control->TextColor);
        SetBkColor(dc, color_);
        return reinterpret_cast<LRESULT>(Background());
      }
      case WM_CTLCOLOREDIT: {
        auto dc = reinterpret_cast<HDC>(wParam);
        NativeControl* control = NativeControl::Of(reinterpret_cast<HWND>(lParam));
        if (control != nullptr) SetTextColor(dc, control->TextColor);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(window_, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, Background());
        return 1;
      }
      default:
        return std::nullopt;
    }
  }

  HBRUSH Background() const { return brush_ != nullptr ? brush_ : GetSysColorBrush(COLOR_BTNFACE); }

  HWND window_ = nullptr;
  HWND focus_ = nullptr;
  HBRUSH brush_ = nullptr;
  COLORREF color_ = GetSysColor(COLOR_BTNFACE);
  std::map<const forms::ControlPeer*, HWND> children_;
};

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FormWindow* form = FormOf(window);
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->Message(message, wParam, lParam);
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FormWindow* form = FormOf(window);
  switch (message) {
    case WM_SIZE:
      if (form != nullptr && wParam == SIZE_MINIMIZED) form->ApplicationMinimized();
      if (form != nullptr && wParam == SIZE_RESTORED) form->ApplicationRestored();
      break;
    case WM_SETFOCUS:
      // Activating the application means the form.
      if (form != nullptr && IsWindowVisible(form->Window())) ::SetFocus(form->Window());
      return 0;
    case WM_CLOSE:
      // Closing the taskbar button closes the form.
      if (form != nullptr) PostMessageW(form->Window(), WM_CLOSE, 0, 0);
      return 0;
    case WM_TIMER:
      if (wParam != kKeyChangeTimer) break;
      KillTimer(window, kKeyChangeTimer);
      RaiseKeyChange();
      return 0;
    case kKeyChange:
      KeyChangePosted() = false;
      RaiseKeyChange();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

FormWindow& AsForm(forms::FormPeer& peer) { return dynamic_cast<FormWindow&>(peer); }

}  // namespace

// The application's top-level window, as the framework has it: never seen itself (it has no
// size), it carries the taskbar button and owns the form, so that minimising the application
// takes the form with it and hiding it leaves no button behind.
HWND ApplicationWindow() {
  // A failure is thrown from the first call, in Initialize, and the next call tries again.
  static HWND window = [] {
    if (!RegisterWindowClass(kApplicationClass, ApplicationProc) ||
        !RegisterWindowClass(kFormClass, FormProc, LoadCursorW(nullptr, IDC_ARROW))) {
      FailWithSystemError("The window cannot be created", GetLastError());
    }
    int left = GetSystemMetrics(SM_CXSCREEN) / 2;
    int top = GetSystemMetrics(SM_CYSCREEN) / 2;
    HWND created =
        CreateWindowExW(0, kApplicationClass, L"",
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, left,
                        top, 0, 0, nullptr, nullptr, Instance(), nullptr);
    if (created == nullptr) FailWithSystemError("The window cannot be created", GetLastError());
    return created;
  }();
  return window;
}

std::unique_ptr<forms::FormPeer> CreateFormWindow() { return std::make_unique<FormWindow>(); }

HWND CurrentFormWindow() {
  FormWindow* form = FormOf(ApplicationWindow());
  return form != nullptr ? form->Window() : nullptr;
}

void NotifyKeyChange() {
  HWND window = ApplicationWindow();
  DWORD process = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &process);
  if (process == GetCurrentProcessId()) {
    // Posted messages come before input, timer messages only once none waits: the key reaches
    // the program's own window first.
    SetTimer(window, kKeyChangeTimer, USER_TIMER_MINIMUM, nullptr);
  } else if (!KeyChangePosted()) {
    KeyChangePosted() = PostMessageW(window, kKeyChange, 0, 0) != FALSE;
  }
}

HWND ClientWindow(forms::FormPeer& form) { return AsForm(form).Window(); }

void AdoptControl(forms::FormPeer& form, const forms::ControlPeer* peer, HWND window) {
  AsForm(form).Adopt(peer, window);
}

void ForgetControl(forms::FormPeer& form, const forms::ControlPeer* peer) {
  AsForm(form).Forget(peer);
}

void FocusControl(forms::FormPeer& form, HWND window) { AsForm(form).Focus(window); }

}  // namespace win32backend
