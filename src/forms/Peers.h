// What the framework asks of a platform. A backend (gtk, headless, ...) implements these
// peers; the framework holds the semantics and reaches the screen only through them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/winapi.h"

namespace forms {

struct Rect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// A font as the form description gives it: the character height in pixels, a colour as
// 0x00BBGGRR, and the character set it is chosen for (Windows' numbers; 1 is the default),
// which lets a system without the named face pick one that has the script.
struct FontSpec {
  std::string Name;
  int Height = 0;
  std::uint32_t Color = 0;
  int Charset = 1;
};

class ControlPeer {
 public:
  ControlPeer() = default;
  ControlPeer(const ControlPeer&) = delete;
  ControlPeer& operator=(const ControlPeer&) = delete;
  ControlPeer(ControlPeer&&) = delete;
  ControlPeer& operator=(ControlPeer&&) = delete;
  virtual ~ControlPeer() = default;

  virtual void SetBounds(const Rect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetFont(const FontSpec& font) = 0;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
};

class CaptionedPeer : public ControlPeer {
 public:
  virtual void SetCaption(const std::string& caption) = 0;
};

class LabelPeer : public CaptionedPeer {};

class ButtonPeer : public CaptionedPeer {
 public:
  std::function<void()> OnClick;
};

class CheckBoxPeer : public CaptionedPeer {
 public:
  virtual bool GetChecked() const = 0;
  virtual void SetChecked(bool checked) = 0;
};

class EditPeer : public ControlPeer {
 public:
  virtual std::string GetText() const = 0;
  // Sets the text without raising OnUserChange; the framework raises its own change event.
  virtual void SetText(const std::string& text) = 0;
  std::function<void()> OnUserChange;
};

// The look of a form window, from its stored description.
struct FormLook {
  std::string Caption;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool Sizeable = true;
  bool SystemMenu = true;
  bool Minimize = true;
  bool Maximize = true;
  bool StayOnTop = false;
  bool ScreenCenter = false;
  std::uint32_t Color = 0;
  FontSpec Font;
};

class FormPeer {
 public:
  FormPeer() = default;
  FormPeer(const FormPeer&) = delete;
  FormPeer& operator=(const FormPeer&) = delete;
  FormPeer(FormPeer&&) = delete;
  FormPeer& operator=(FormPeer&&) = delete;
  virtual ~FormPeer() = default;

  virtual void Apply(const FormLook& look) = 0;
  virtual void SetIcon(std::string_view icoFile) = 0;
  // Controls in tab order; controls left out are never reached by Tab.
  virtual void SetTabOrder(const std::vector<ControlPeer*>& order) = 0;
  virtual void Show() = 0;
  // Hidden while minimised: no taskbar button, not in the window manager's list.
  virtual void HideMinimized() = 0;
  // Back from minimised or hidden, shown, raised and given the focus.
  virtual void RestoreActivate() = 0;
  virtual HWND Handle() = 0;

  // The user asked the window to close (close box, window menu, Alt+F4).
  std::function<void()> OnCloseRequest;
  // The window has been minimised by the user or the window manager.
  std::function<void()> OnMinimized;
};

class TimerPeer {
 public:
  TimerPeer() = default;
  TimerPeer(const TimerPeer&) = delete;
  TimerPeer& operator=(const TimerPeer&) = delete;
  TimerPeer(TimerPeer&&) = delete;
  TimerPeer& operator=(TimerPeer&&) = delete;
  virtual ~TimerPeer() = default;

  virtual void Start(unsigned intervalMs, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
};

enum class TrayMouse { Down, Up, Click, DoubleClick };

class TrayPeer {
 public:
  TrayPeer() = default;
  TrayPeer(const TrayPeer&) = delete;
  TrayPeer& operator=(const TrayPeer&) = delete;
  TrayPeer(TrayPeer&&) = delete;
  TrayPeer& operator=(TrayPeer&&) = delete;
  virtual ~TrayPeer() = default;

  // False when there is no notification area to take the icon; decided at once.
  virtual bool Add(const std::string& hint, std::string_view icoFile) = 0;
  virtual bool Remove() = 0;
  std::function<void(TrayMouse, int button)> OnMouse;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  Platform(Platform&&) = delete;
  Platform& operator=(Platform&&) = delete;
  virtual ~Platform() = default;

  virtual void Initialize() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // A modal box; returns the id of the button that closed it.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                             unsigned flags) = 0;
  virtual std::unique_ptr<FormPeer> CreateFormPeer() = 0;
  virtual std::unique_ptr<LabelPeer> CreateLabel(FormPeer& parent) = 0;
  virtual std::unique_ptr<EditPeer> CreateEdit(FormPeer& parent) = 0;
  virtual std::unique_ptr<ButtonPeer> CreateButton(FormPeer& parent) = 0;
  virtual std::unique_ptr<CheckBoxPeer> CreateCheckBox(FormPeer& parent) = 0;
  virtual std::unique_ptr<TimerPeer> CreateTimer() = 0;
  virtual std::unique_ptr<TrayPeer> CreateTray(FormPeer& owner) = 0;
  // Runs the event loop until QuitLoop.
  virtual void RunLoop() = 0;
  virtual void QuitLoop() = 0;
};

// The platform this program was linked with.
Platform& CurrentPlatform();

}  // namespace forms
