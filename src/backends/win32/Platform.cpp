// The Windows platform: the application window, the form window, native controls, timers,
// the message box and the message loop.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/KeyChange.h"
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

void RaiseKeyChange();

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::map<const void*, MessageFilter>& Filters() {
  static std::map<const void*, MessageFilter> filters;
  return filters;
}

// A native control's window carries its peer, so the form can hand it its notifications
// and ask the colour of its text.
class NativeControl {
 public:
  NativeControl() = default;
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;
  NativeControl(NativeControl&&) = delete;
  NativeControl& operator=(NativeControl&&) = delete;
  virtual ~NativeControl() = default;
  virtual void Command(unsigned /*code*/) {}
  COLORREF TextColor = 0;

  static NativeControl* Of(HWND window) {
    return reinterpret_cast<NativeControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
};

class FormWindow;
FormWindow* FormOf(HWND window) {
  return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The application's top-level window, as the framework has it: never seen itself (it has no
// size), it carries the taskbar button and owns the form, so that minimising the application
// takes the form with it and hiding it leaves no button behind.
HWND ApplicationWindow();

class FormWindow : public forms::FormPeer {
 public:
  FormWindow() {
    window_ =
        CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, 0, ApplicationWindow(), nullptr, Instance(), nullptr);
    if (window_ == nullptr) FailWithSystemError("The window cannot be created", GetLastError());
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Current() = this;
  }
  ~FormWindow() override {
    if (Current() == this) Current() = nullptr;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    if (brush_ != nullptr) DeleteObject(brush_);
  }

  // The form the application window belongs to (the program has one).
  static FormWindow*& Current() {
    static FormWindow* current = nullptr;
    return current;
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
    switch (message) {
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
          // The application minimises, as a whole, and the form goes with it.
          ShowWindow(ApplicationWindow(), SW_MINIMIZE);
          return 0;
        }
        break;
      case WM_SIZE:
        // Minimised some other way (the window manager, a shortcut): the same as above.
        if (wParam == SIZE_MINIMIZED) PostMessageW(window_, kMinimizeForm, 0, 0);
        break;
      case kMinimizeForm:
        if (IsIconic(window_)) ShowWindow(ApplicationWindow(), SW_MINIMIZE);
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
        } else if (focus_ != nullptr && IsWindow(focus_)) {
          ::SetFocus(focus_);
          return 0;
        }
        break;
      case WM_SETFOCUS:
        if (focus_ != nullptr && IsWindow(focus_)) ::SetFocus(focus_);
        return 0;
      case WM_CLOSE:
        if (OnCloseRequest) OnCloseRequest();
        return 0;
      case WM_COMMAND:
        if (lParam != 0) {
          NativeControl* control = NativeControl::Of(reinterpret_cast<HWND>(lParam));
          if (control != nullptr) control->Command(HIWORD(wParam));
        }
        return 0;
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
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  }

 private:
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
  FormWindow* form = FormWindow::Current();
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

FormWindow& AsForm(forms::FormPeer& peer) { return dynamic_cast<FormWindow&>(peer); }

HFONT CreateFontFor(const forms::FontSpec& font) {
  LOGFONTW logFont{};
  logFont.lfHeight = -Scale(font.Height > 0 ? font.Height : 12);
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = static_cast<BYTE>(font.Charset);
  logFont.lfQuality = DEFAULT_QUALITY;
  std::wstring face = Wide(font.Name);
  face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  face.copy(logFont.lfFaceName, face.size());
  return CreateFontIndirectW(&logFont);
}

// One native control, of the system's class `className`, as the peer of type Base.
template <class Base>
class Control : public Base, public NativeControl {
 public:
  Control(forms::FormPeer& parent, const wchar_t* className, DWORD style, DWORD exStyle = 0)
      : form_(AsForm(parent)) {
    window_ = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                              form_.Window(), nullptr, Instance(), nullptr);
    if (window_ == nullptr) {
      FailWithSystemError("The window's controls cannot be created", GetLastError());
    }
    // The window keeps the NativeControl part, which is what the form asks for.
    SetWindowLongPtrW(window_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(static_cast<NativeControl*>(this)));
    form_.Adopt(this, window_);
  }
  ~Control() override {
    form_.Forget(this);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    if (font_ != nullptr) DeleteObject(font_);
  }

  void SetBounds(const forms::Rect& b) override {
    MoveWindow(window_, Scale(b.Left), Scale(b.Top), Scale(b.Width), Scale(b.Height), TRUE);
  }
  void SetVisible(bool visible) override { ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE); }
  void SetFont(const forms::FontSpec& font) override {
    HFONT replaced = font_;
    font_ = CreateFontFor(font);
    TextColor = font.Color;
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (replaced != nullptr) DeleteObject(replaced);
  }
  void SetFocus() override { form_.Focus(window_); }
  bool Focused() const override { return GetFocus() == window_; }
  // MSAA names an edit box after the label before it and reads the rest from the control
  // itself; the names given here are for the AT-SPI backends, and not yet annotated here.
  void SetAccessibleText(const std::string& /*name*/, const std::string& /*description*/) override {
  }

 protected:
  std::wstring Text() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  FormWindow& form_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

class Label : public Control<forms::LabelPeer> {
 public:
  explicit Label(forms::FormPeer& parent)
      : Control(parent, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_LEFTNOWORDWRAP) {}
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(window_, Wide(caption).c_str());
  }
};

class Button : public Control<forms::ButtonPeer> {
 public:
  explicit Button(forms::FormPeer& parent) : Control(parent, L"BUTTON", BS_PUSHBUTTON) {}
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(window_, Wide(caption).c_str());
  }
  void Command(unsigned code) override {
    if (code == BN_CLICKED && OnClick) OnClick();
  }
};

class CheckBox : public Control<forms::CheckBoxPeer> {
 public:
  explicit CheckBox(forms::FormPeer& parent) : Control(parent, L"BUTTON", BS_AUTOCHECKBOX) {}
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(window_, Wide(caption).c_str());
  }
  bool GetChecked() const override {
    return SendMessageW(window_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetChecked(bool checked) override {
    SendMessageW(window_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
};

class Edit : public Control<forms::EditPeer> {
 public:
  explicit Edit(forms::FormPeer& parent)
      : Control(parent, L"EDIT", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE) {}
  std::string GetText() const override { return Narrow(Text()); }
  void SetText(const std::string& text) override {
    setting_ = true;
    SetWindowTextW(window_, Wide(text).c_str());
    setting_ = false;
  }
  void Command(unsigned code) override {
    if (code == EN_CHANGE && !setting_ && OnUserChange) OnUserChange();
    // Focus coming in selects the text, so the next word typed replaces the last one.
    if (code == EN_SETFOCUS) PostMessageW(window_, EM_SETSEL, 0, -1);
  }

 private:
  bool setting_ = false;
};

class Timer;

std::vector<Timer*>& Timers() {
  static std::vector<Timer*> timers;
  return timers;
}

class Timer : public forms::TimerPeer {
 public:
  Timer() { Timers().push_back(this); }
  ~Timer() override {
    Stop();
    std::erase(Timers(), this);
  }
  void Start(unsigned intervalMs, std::function<void()> onTick) override {
    Stop();
    onTick_ = std::move(onTick);
    id_ = SetTimer(nullptr, 0, intervalMs, OnTimer);
    // The watcher is the timer: without it no key is ever seen.
    if (id_ == 0) FailWithSystemError("The timer cannot be started", GetLastError());
    Running()[id_] = this;
  }
  void Stop() override {
    if (id_ == 0) return;
    KillTimer(nullptr, id_);
    Running().erase(id_);
    id_ = 0;
  }
  // Windows drops a low-level hook that is slow to answer without telling the program, and
  // passes it over while this thread is busy: the hook's view may be stale, so the ticks go on
  // sampling the keys themselves.
  bool KeysAtRest() override { return false; }

 private:
  static std::map<UINT_PTR, Timer*>& Running() {
    static std::map<UINT_PTR, Timer*> running;
    return running;
  }
  static void CALLBACK OnTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    auto it = Running().find(id);
    if (it != Running().end() && it->second->onTick_) it->second->onTick_();
  }

  UINT_PTR id_ = 0;
  std::function<void()> onTick_;
};

void RaiseKeyChange() { backends::RaiseKeyChange(Timers()); }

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
    HWND owner = form != nullptr ? AsForm(*form).Window() : nullptr;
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
  std::unique_ptr<forms::FormPeer> CreateFormPeer() override {
    return std::make_unique<FormWindow>();
  }
  std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& parent) override {
    return std::make_unique<Label>(parent);
  }
  std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& parent) override {
    return std::make_unique<Edit>(parent);
  }
  std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& parent) override {
    return std::make_unique<Button>(parent);
  }
  std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& parent) override {
    return std::make_unique<CheckBox>(parent);
  }
  std::unique_ptr<forms::TimerPeer> CreateTimer() override { return std::make_unique<Timer>(); }
  std::unique_ptr<forms::TrayPeer> CreateTray(forms::FormPeer& /*owner*/) override {
    return CreateNotifyIcon();
  }

  void RunLoop() override {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (Filtered(message)) continue;
      FormWindow* form = FormWindow::Current();
      // The dialog manager gives Tab, Shift+Tab and the arrow keys their meaning.
      if (form != nullptr && IsDialogMessageW(form->Window(), &message)) continue;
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

void SetMessageFilter(const void* owner, MessageFilter filter) {
  if (filter) {
    Filters()[owner] = std::move(filter);
  } else {
    Filters().erase(owner);
  }
}

void AdoptControl(forms::FormPeer& form, const forms::ControlPeer* peer, HWND window) {
  AsForm(form).Adopt(peer, window);
}

void ForgetControl(forms::FormPeer& form, const forms::ControlPeer* peer) {
  AsForm(form).Forget(peer);
}

void FocusControl(forms::FormPeer& form, HWND window) { AsForm(form).Focus(window); }

void EndOle() {
  if (OleStarted()) OleUninitialize();
  OleStarted() = false;
}

}  // namespace win32backend

forms::Platform& forms::CurrentPlatform() {
  static win32backend::Win32Platform platform;
  return platform;
}
