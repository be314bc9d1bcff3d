// What the framework asks of a platform, and the little it hands a backend in return. A backend
// (gtk, win32, headless, ...) implements these peers; the framework holds the semantics and
// reaches the screen only through them.
//
// The contract, for a backend author:
// - Everything runs on one thread, the one that calls WinMain. Calls come from the framework;
//   events (the std::function members, set by the framework right after a peer is made; an
//   event left empty is not raised) go back to it. An event may be raised whenever the backend
//   runs its loop, nested waits of its own included: the framework queues the program's
//   handlers itself, so a backend never defers an event and never raises one from inside the
//   call that caused it (SetText raises no OnUserChange, Add no OnMouse).
// - A backend reaches the framework only through this header: the events below,
//   Platform::OnQuitRequest, the owner handed to ShowMessageBox and DestroyForms for its process
//   entry. It never includes forms/Application.h.
// - What a backend cannot do is reported, never skipped in silence. Where the program cannot go
//   on (no window, no page pane), the call throws the framework's Exception with a message
//   that says what is missing; the standard error display shows it. Where it degrades (a key
//   tapped between two samples may be missed), it says so once where the platform keeps such
//   notes (a line on stderr on Linux, the debugger's output on Windows) and carries on. The
//   few calls that answer "cannot" themselves (TrayPeer::Add) say so below.
// - Policies the backends share (which keys count as down, how tray presses become clicks,
//   which pages the pane may show, ...) live in src/backends/common, each tested as a table; a
//   new backend uses them rather than writing its own.
//
// What each backend provides beyond the calls themselves, and what it does without:
//                          gtk                          win32                      headless
//   keys of other          XInput2 raw events, each     a low-level hook, each     scripted
//   applications           change raised at once;       change raised at once      (changes
//                          without it the keymap read   (the ticks never rest);    raised when
//                          at each sample (said once).  without it the sampled     asked)
//                          In a Wayland session another state alone (said once)
//                          application's copy counts
//                          as a Ctrl+C tapped (seen
//                          by data-control, or on
//                          XWayland without it)
//   the copy awaited       XFixes owner change; without clipboard sequence number  scripted
//                          it the whole wait (said once)
//   tray icon              StatusNotifierItem where a   Shell_NotifyIconW, added   scripted
//                          watcher is on the session    again when Explorer starts
//                          bus, registered again when   (Shown while added)
//                          it restarts; else, or when
//                          the host drops it, the XEmbed
//                          tray. Add is false with
//                          neither
//   quit requests from     SIGTERM, SIGINT, SIGHUP      none (the session's end    RequestQuit
//   outside                                             takes the icon away)
//   one-copy mutex         flock(2) on a file in a      the system's named mutex   in memory
//   (CreateMutexA)         private XDG_RUNTIME_DIR;
//                          without one, none (runs)
//   a copy's text          UTF8_STRING, else Latin-1    CF_UNICODETEXT, as UTF-8   scripted
//   (GetClipboardData)     STRING (X, INCR too); MIME
//                          text (data-control)
//   secret copies          the copy's targets / MIME    the four registered        scripted
//   (IsClipboardFormat-    types; through wlroots' X    formats
//   Available)             bridge, the X owner's own
//   restore without focus  focus-on-map off while the   SW_SHOWNOACTIVATE          recorded
//   (ShowWindow)           window maps again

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

// One control on a form, made by the Platform's Create* while the form is read from its
// description; before the form is shown it gets its caption, bounds, font and visibility once
// each. Text, checks and the focus change at any time after.
class ControlPeer {
 public:
  ControlPeer() = default;
  ControlPeer(const ControlPeer&) = delete;
  ControlPeer& operator=(const ControlPeer&) = delete;
  ControlPeer(ControlPeer&&) = delete;
  ControlPeer& operator=(ControlPeer&&) = delete;
  virtual ~ControlPeer() = default;

  // In the form's client area, in pixels at 96 per inch; the backend scales to the screen.
  virtual void SetBounds(const Rect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  // A face the system lacks is replaced by one it picks for the font's character set.
  virtual void SetFont(const FontSpec& font) = 0;
  // May come before the form is shown: the control then has the focus once it is. On the
  // control that already has the focus it changes nothing (an edit box keeps its caret and
  // does not select its text again).
  virtual void SetFocus() = 0;
  // Whether the control holds its form's keyboard focus (whether or not the form is active).
  virtual bool Focused() const = 0;
  // What assistive technologies (a screen reader) call the control and say it is for, where
  // its caption does not say it; once, before the form is shown, and only when the form's
  // description gives them. A control made invisible is offered to them not at all.
  virtual void SetAccessibleText(const std::string& name, const std::string& description) = 0;
};

class CaptionedPeer : public ControlPeer {
 public:
  virtual void SetCaption(const std::string& caption) = 0;
};

class LabelPeer : public CaptionedPeer {};

class ButtonPeer : public CaptionedPeer {
 public:
  // The user pressed the button (mouse, or the keyboard on the focused button); never for the
  // framework's own TButton::Click, which runs the handler without the peer.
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
  // Sets the text without raising OnUserChange; the framework raises its own change event. A
  // control that keeps less (GTK's entry keeps 65535 characters) cuts it, and GetText then
  // returns what it kept.
  virtual void SetText(const std::string& text) = 0;
  // The user changed the text (typing, pasting, deleting).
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

// A form's window, made when the form is created, before its controls; no window is shown
// until Show.
class FormPeer {
 public:
  FormPeer() = default;
  FormPeer(const FormPeer&) = delete;
  FormPeer& operator=(const FormPeer&) = delete;
  FormPeer(FormPeer&&) = delete;
  FormPeer& operator=(FormPeer&&) = delete;
  virtual ~FormPeer() = default;

  // Once, after the description is read; a window manager that ignores a hint (keep-above,
  // no maximise) is the user's choice, not a failure.
  virtual void Apply(const FormLook& look) = 0;
  // The ICO file's bytes; a backend that has the icon as a resource of its own may use that.
  virtual void SetIcon(std::string_view icoFile) = 0;
  // Controls in tab order; controls left out are never reached by Tab.
  virtual void SetTabOrder(const std::vector<ControlPeer*>& order) = 0;
  // Once, from Run: shown, activated, the focus on the control SetFocus last named.
  virtual void Show() = 0;
  // Hidden while minimised: no taskbar button, not in the window manager's list. Called from
  // inside OnMinimized, by the tray icon.
  virtual void HideMinimized() = 0;
  // Back from minimised or hidden, shown, raised and given the focus (the tray's restore).
  virtual void RestoreActivate() = 0;
  // The window HideMinimized hid, back in view without taking the focus from the application
  // the user works in (its tray icon has gone); nothing when it is not hidden.
  virtual void ShowHidden() = 0;
  // The application's top-level window, as the program's ShowWindow calls take it; it stays the
  // same for the form's life.
  virtual HWND Handle() = 0;

  // The user asked the window to close (close box, window menu, Alt+F4, the taskbar button's
  // menu). The window stays until the framework destroys the form.
  std::function<void()> OnCloseRequest;
  // The window has been minimised by the user or the window manager; not raised for the
  // framework's own HideMinimized.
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

  // Ticks every intervalMs from the loop until Stop or the peer goes, replacing any earlier
  // Start. Ticks that fall due while the loop is busy need not all come: the framework merges
  // them anyway.
  virtual void Start(unsigned intervalMs, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;

  // The keys the program samples (backends::SampledKey) as the backend sees them change, for
  // a timer that samples them (TTimer::KeyDriven, the program's watcher; no other timer asks
  // or listens, so no other timer rests, on any backend): true when, until the next
  // OnKeyChange, every GetKeyState of them would answer "up", since none is held and no press
  // or release is recent enough to count as a tap. Always false where changes are not seen as
  // they happen (no XInput2, no hook): there the ticks are all that sees a key.
  virtual bool KeysAtRest() = 0;
  // One of the sampled keys went down or up (not a repeat), and a GetKeyState now sees it.
  // Raised from the loop like every event (a wait of the backend's own that runs it included),
  // never from inside the GetKeyState that read the change, whether the timer is started or
  // not.
  std::function<void()> OnKeyChange;
};

// What the icon reports, with its button (1 left, 2 middle, 3 right). Every backend follows one
// rule (backends::TrayClicks): a press is Down, a press that completes a double-click is Down
// then DoubleClick, and a release is Up, then Click when its press was on the icon and did not
// complete a double-click. A double-click is so Down, Up, Click, Down, DoubleClick, Up. A host
// that reports no buttons, only that the user activated the icon (a D-Bus notification area),
// gives a left double-click.
enum class TrayMouse { Down, Up, Click, DoubleClick };

class TrayPeer {
 public:
  TrayPeer() = default;
  TrayPeer(const TrayPeer&) = delete;
  TrayPeer& operator=(const TrayPeer&) = delete;
  TrayPeer(TrayPeer&&) = delete;
  TrayPeer& operator=(TrayPeer&&) = delete;
  virtual ~TrayPeer() = default;

  // Shows the icon with its tooltip (already cut to fit). False when there is no notification
  // area to take it, or the icon cannot be made: decided at once, never by waiting for a tray
  // that may come later. The framework then fails the form's creation.
  virtual bool Add(const std::string& hint, std::string_view icoFile) = 0;
  // Takes the icon away; true when it is gone. The framework takes away an icon it added
  // before the peer goes.
  virtual bool Remove() = 0;
  // Whether a notification area shows the icon now, so that a window hidden in it can be
  // brought back: a host lists the item, or a tray has embedded the icon. An icon added is not
  // always shown (a host may drop it, or go away, and another come).
  virtual bool Shown() = 0;
  // The user's mouse on the icon, as TrayMouse says.
  std::function<void(TrayMouse, int button)> OnMouse;
  // Shown() changed; raised from the loop.
  std::function<void()> OnShownChange;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  Platform(Platform&&) = delete;
  Platform& operator=(Platform&&) = delete;
  virtual ~Platform() = default;

  // Once, first of all but a message box (a refused second start shows one before it): connects
  // to the desktop. What the program cannot run without throws.
  virtual void Initialize() = 0;
  // The application's name, for the taskbar and the window manager.
  virtual void SetTitle(const std::string& title) = 0;
  // A modal box with one OK button (MB_ICONERROR draws the error icon); returns the id of the
  // button that closed it. `owner` is the main form's window, null before there is one. The
  // box is modal to it and centred on it while it is in view; an owner minimised or hidden in
  // the tray counts as none, and a box of no window's is centred and kept above every window,
  // the program's own always-on-top one too. May come before Initialize and after the loop.
  virtual int ShowMessageBox(FormPeer* owner, const std::string& text, const std::string& caption,
                             unsigned flags) = 0;
  // A window, control or timer that cannot be made (or started) throws.
  virtual std::unique_ptr<FormPeer> CreateFormPeer() = 0;
  virtual std::unique_ptr<LabelPeer> CreateLabel(FormPeer& parent) = 0;
  virtual std::unique_ptr<EditPeer> CreateEdit(FormPeer& parent) = 0;
  virtual std::unique_ptr<ButtonPeer> CreateButton(FormPeer& parent) = 0;
  virtual std::unique_ptr<CheckBoxPeer> CreateCheckBox(FormPeer& parent) = 0;
  virtual std::unique_ptr<TimerPeer> CreateTimer() = 0;
  // Makes no icon yet: Add does, once the tray icon has read its settings.
  virtual std::unique_ptr<TrayPeer> CreateTray(FormPeer& owner) = 0;
  // Runs the event loop until QuitLoop; at most once at a time, never nested by the framework.
  virtual void RunLoop() = 0;
  // Ends RunLoop once the event being handled is over. Called only while RunLoop runs (a close
  // asked for at any other time is kept by the framework, and Run then does not loop at all).
  virtual void QuitLoop() = 0;

  // Something outside the program's windows asked the whole program to end (a termination
  // signal). The framework closes the main form as its close box would, from the loop, and a
  // request that comes while no loop runs is not lost. Set by TApplication::Initialize.
  std::function<void()> OnQuitRequest;
};

// The platform this program was linked with.
Platform& CurrentPlatform();

// For a backend's process entry, once WinMain has returned: destroys the forms and their
// components (the tray icon and the page pane go with them), before the backend ends its own
// services.
void DestroyForms();

}  // namespace forms
