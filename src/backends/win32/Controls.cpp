// The controls of a form: native STATIC, BUTTON and EDIT windows, children of the form's
// client window.
#include <algorithm>
#include <memory>
#include <string>

#include "backends/win32/Backend.h"
#include "backends/win32/NativeControl.h"
#include "backends/win32/Win32.h"
#include "forms/Peers.h"

namespace win32backend {
namespace {

// The caller owns the font and must delete it.
HFONT CreateFontFor(const forms::FontSpec& font) {
  LOGFONTW logFont{};
  // A negative height asks for the height of the characters, a positive one for that of the whole
  // line cell. A Height of 0 or less falls back to 12, which at 96 pixels per inch gives -12.
  logFont.lfHeight = -Scale(font.Height > 0 ? font.Height : 12);
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = static_cast<BYTE>(font.Charset);
  logFont.lfQuality = DEFAULT_QUALITY;
  std::wstring face = Wide(font.Name);
  // Cut to 31 characters, so that the last place of lfFaceName keeps the zero it was initialised
  // with; copy writes no terminator.
  face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  face.copy(logFont.lfFaceName, face.size());
  return CreateFontIndirectW(&logFont);
}

// One native control, of the system's class `className`, as the peer of type Base.
template <class Base>
class Control : public Base, public NativeControl {
 public:
  Control(forms::FormPeer& parent, const wchar_t* className, DWORD style, DWORD exStyle = 0)
      : form_(parent) {
    // Made visible but with no size, so nothing shows until SetBounds.
    window_ = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                              ClientWindow(form_), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
      FailWithSystemError("The window's controls cannot be created", GetLastError());
    }
    // The window keeps the NativeControl part, which is what the form asks for.
    SetWindowLongPtrW(window_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(static_cast<NativeControl*>(this)));
    AdoptControl(form_, this, window_);
  }
  ~Control() override {
    // The form forgets the window while its handle is still good. The user data is cleared before
    // DestroyWindow, since notifications sent during destruction would otherwise find a peer whose
    // derived part is already gone.
    ForgetControl(form_, this);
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
    // Set before WM_SETFONT, whose TRUE asks for a repaint: the form reads TextColor when the
    // control asks for its colours.
    TextColor = font.Color;
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    // Deleted only now, because until WM_SETFONT the control was still drawing with it.
    if (replaced != nullptr) DeleteObject(replaced);
  }
  void SetFocus() override { FocusControl(form_, window_); }
  bool Focused() const override { return GetFocus() == window_; }
  // MSAA names an edit box after the label before it and reads the rest from the control
  // itself; the names given here are for the AT-SPI backends, and not yet annotated here.
  void SetAccessibleText(const std::string& /*name*/, const std::string& /*description*/) override {
  }

 protected:
  std::wstring Text() const {
    // One place more than the length, for the terminator that GetWindowTextW writes but does not
    // count. For "abc" the buffer holds 4, the call returns 3 and the text is cut to 3; an empty
    // control gives an empty text.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  forms::FormPeer& form_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

// SS_NOPREFIX shows an ampersand in a caption as it is, where the BUTTON classes below take it as
// the mark of an access key. Text too long for the bounds is clipped, not wrapped.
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
  // Called from the form's WM_COMMAND handling with the notification code, the high word of
  // wParam.
  void Command(unsigned code) override {
    if (code == BN_CLICKED && OnClick) OnClick();
  }
};

// BS_AUTOCHECKBOX makes the window flip its own mark on a click, so the state is kept there alone
// and is asked for at each GetChecked.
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
    // SetWindowTextW sends EN_CHANGE before it returns, so the flag has to be up around the call;
    // without it, text set by the program would reach OnUserChange as if typed.
    setting_ = true;
    SetWindowTextW(window_, Wide(text).c_str());
    setting_ = false;
  }
  void Command(unsigned code) override {
    // Posted, not sent, so that the selection is made after the edit control has finished with the
    // focus change; a click would otherwise place the caret afterwards and undo it. The range 0 to
    // -1 is the whole text.
    if (code == EN_CHANGE && !setting_ && OnUserChange) OnUserChange();
    // Focus coming in selects the text, so the next word typed replaces the last one.
    if (code == EN_SETFOCUS) PostMessageW(window_, EM_SETSEL, 0, -1);
  }

 private:
  bool setting_ = false;
};

}  // namespace

// For this and the makers below, the form must be the one CreateFormWindow made, or the cast
// behind ClientWindow throws. It must also outlive the peer, which keeps a reference to it and
// uses it in its destructor.
std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& form) {
  return std::make_unique<Label>(form);
}
std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& form) {
  return std::make_unique<Edit>(form);
}
std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& form) {
  return std::make_unique<Button>(form);
}
std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& form) {
  return std::make_unique<CheckBox>(form);
}

}  // namespace win32backend
