// The headless backend: in-memory peers and a scriptable desktop for the unit tests. It records
// what the program asked of the platform, in order, and lets a test play the user, the
// keyboard, the clipboard, the notification area and the web page. The platform owns the
// desktop; each peer it makes acts on that desktop, and a test starts on a new one.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backends/common/ClipboardFormats.h"
#include "backends/common/KeyChange.h"
#include "backends/common/TrayClicks.h"
#include "browser/BrowserPeer.h"
#include "forms/Peers.h"

namespace headless {

class Control;
class Form;
class Browser;

struct MessageBoxCall {
  std::string Text;
  std::string Caption;
  unsigned Flags = 0;
  forms::FormPeer* Owner = nullptr;
};

// The page the fake browser shows, as a tiny document model.
struct FakePage {
  bool HasBody = true;
  bool HasDocumentElement = true;
  // A name here makes that step fail with the code: resolving the name, or invoking it.
  std::map<std::string, ole::HRESULT> FailName;
  std::map<std::string, ole::HRESULT> FailInvoke;
  // What the handler put, per object ("body", "documentElement") and property.
  std::map<std::string, ole::VARIANT> Puts;
};

enum class WindowState { Created, Normal, Minimized, Hidden };

// What a test scripts: the world the program meets.
struct Scripted {
  // The one-copy rule: another copy holds the name, or the call fails.
  bool MutexHeldElsewhere = false;
  bool MutexFails = false;

  // The keyboard, by virtual-key code: held keys, and taps seen since the last sample.
  std::set<int> KeysDown;
  std::set<int> Tapped;
  // Whether the keyboard's changes reach the program as they happen (raw key events, a hook);
  // off, as without them, it is only sampled at the ticks.
  bool KeyChangesSeen = false;

  // The clipboard's text; nothing when it is empty or holds only a picture.
  std::optional<std::string> ClipboardText;
  // What the copy carries beside its text, by registered format name (markers a password
  // manager sets, say).
  std::map<std::string, std::string> ClipboardFormats;
  bool ClipboardOpenFails = false;
  // Runs while the clipboard is being read, standing for the wait for its owner.
  std::function<void()> WhileReadingClipboard;

  // The notification area is there to take an icon, and shows the icon it took (a host may
  // drop it, or go away: TrayHostChanged).
  bool TrayAvailable = true;
  bool TrayHostShows = true;
  // The main window has the keyboard.
  bool MainWindowActive = false;

  // The page the pane shows once navigated, and whether reading its document fails.
  std::optional<FakePage> Page;
  bool DocumentReadFails = false;

  // Runs inside Application->Run; the loop ends when it returns or the program quits.
  std::function<void()> WhileRunning;
};

// What the program asked of the platform, as the backend recorded it.
struct Recorded {
  // Every platform operation, in the order asked.
  std::vector<std::string> Calls;
  // The names of the mutexes made.
  std::set<std::string> Mutexes;
  std::vector<MessageBoxCall> Boxes;
  // The icon as shown, and its hint.
  bool TrayShown = false;
  std::string TrayHint;
  // The pages navigated to, and whether each navigation left its optional arguments out.
  std::vector<std::string> Navigations;
  bool NavigationArgumentsMissing = true;
  // The control peer that has the focus.
  forms::ControlPeer* Focus = nullptr;
  // The program asked the loop to end.
  bool Quit = false;
};

// The system's own state behind the Windows calls (WinApi.cpp).
struct Kernel {
  DWORD lastError = ERROR_SUCCESS;
  bool clipboardOpen = false;
  std::string clipboardCopy;
  bool clipboardHandleOut = false;
  backends::ClipboardFormats formats;
  std::string formatData;
};

class Desktop : public Scripted, public Recorded {
 public:
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  Desktop(Desktop&&) = delete;
  Desktop& operator=(Desktop&&) = delete;
  ~Desktop() = default;

  void Hold(int key) { KeysDown.insert(key); }
  void Release(int key) { KeysDown.erase(key); }
  void ReleaseAll() { KeysDown.clear(); }
  void Tap(int key) { Tapped.insert(key); }
  // A key going down or up, as a keyboard whose changes are seen reports it: held or let go,
  // and every timer told when it is a sampled key. A modifier let go still counts as down at
  // the next sample, as the desktop backends count it (backends::KeyTaps).
  void Press(int key);
  void Lift(int key);
  // Every sample would find the sampled keys up, and changes are seen.
  bool KeysAtRest() const;

  // Fires every running timer once.
  void Tick();

  // The user's mouse on the icon, as a system reports it (buttons 1 left, 2 middle, 3 right):
  // a press, the press just reported completing a double-click, a release; and the two
  // gestures made of them. A D-Bus host reports no buttons, only an activation.
  void TrayPress(int button);
  void TrayDoublePress(int button);
  void TrayRelease(int button);
  void TrayClick(int button);
  void TrayDoubleClick(int button);
  void TrayActivate();
  // The notification area starts or stops showing the icon it took, and says so.
  void TrayHostChanged(bool shows);

  // The main window.
  Form* MainWindow() const;
  WindowState MainWindowState() const;
  void Minimize();
  void RequestClose();
  // Something outside the windows asks the program to end, as a termination signal does.
  void RequestQuit();

  // Raises the document-complete event for the page shown (or a frame of it).
  void CompleteDocument(const std::string& url = "");
  // Automation objects alive now; the program must release what it takes.
  int LiveObjects = 0;

  // Registered by the peers themselves, and gone with them.
  backends::TimerList<class Timer> Timers;
  std::vector<Form*> Forms;
  std::vector<class Tray*> Trays;
  Browser* Pane = nullptr;

  Kernel Windows;

 private:
  void RaiseKeyChange();
};

// The desktop the platform's peers act on now, and a new one in its place, as a new session:
// nothing the last one was told or held is left. The framework's forms are destroyed first, by
// the test, as a process ends.
Desktop& CurrentDesktop();
Desktop& NewDesktop();

class Control {
 public:
  forms::Rect Bounds;
  bool Visible = true;
  forms::FontSpec Font;
  std::string Caption;
  std::string AccessibleName;
  std::string AccessibleDescription;
};

// What every control peer here does: keep what it is told, and hold the desktop's focus.
template <class Interface>
class Peer : public Interface, public Control {
 public:
  explicit Peer(Desktop& desktop) : desktop_(desktop) {}
  void SetBounds(const forms::Rect& b) override { Bounds = b; }
  void SetVisible(bool v) override { Visible = v; }
  void SetFont(const forms::FontSpec& f) override { Font = f; }
  void SetAccessibleText(const std::string& name, const std::string& description) override {
    AccessibleName = name;
    AccessibleDescription = description;
  }
  void SetFocus() override { desktop_.Focus = this; }
  bool Focused() const override { return desktop_.Focus == this; }

 protected:
  Desktop& desktop_;
};

template <class Interface>
class Captioned : public Peer<Interface> {
 public:
  using Peer<Interface>::Peer;
  void SetCaption(const std::string& c) override { this->Caption = c; }
};

class Label : public Captioned<forms::LabelPeer> {
 public:
  using Captioned::Captioned;
};

class Edit : public Peer<forms::EditPeer> {
 public:
  using Peer::Peer;
  std::string GetText() const override { return Text; }
  void SetText(const std::string& t) override;
  // The user types: the text changes and the control says so.
  void UserTypes(const std::string& t);

  std::string Text;
  // Like a single-line control that keeps at most this many bytes.
  std::size_t Limit = std::string::npos;
};

class Button : public Captioned<forms::ButtonPeer> {
 public:
  using Captioned::Captioned;
  void UserClicks() { OnClick(); }
};

class CheckBox : public Captioned<forms::CheckBoxPeer> {
 public:
  using Captioned::Captioned;
  bool GetChecked() const override { return Checked; }
  void SetChecked(bool c) override { Checked = c; }
  bool Checked = false;
};

class Form : public forms::FormPeer {
 public:
  explicit Form(Desktop& desktop);
  ~Form() override;
  void Apply(const forms::FormLook& look) override { Look = look; }
  void SetIcon(std::string_view ico) override { Icon = std::string(ico); }
  void SetTabOrder(const std::vector<forms::ControlPeer*>& order) override { TabOrder = order; }
  void Show() override;
  void HideMinimized() override;
  void RestoreActivate() override;
  void ShowHidden() override;
  HWND Handle() override { return reinterpret_cast<HWND>(this); }

  forms::FormLook Look;
  std::string Icon;
  std::vector<forms::ControlPeer*> TabOrder;
  WindowState State = WindowState::Created;

 private:
  Desktop& desktop_;
};

class Timer : public forms::TimerPeer {
 public:
  explicit Timer(Desktop& desktop) : desktop_(desktop), listed_{desktop.Timers, this} {}
  void Start(unsigned intervalMs, std::function<void()> onTick) override;
  void Stop() override { Running = false; }

  unsigned Interval = 0;
  bool Running = false;
  std::function<void()> OnTick;
  bool KeysAtRest() override { return desktop_.KeysAtRest(); }

 private:
  Desktop& desktop_;
  backends::TimerList<Timer>::Entry listed_;
};

class Tray : public forms::TrayPeer {
 public:
  explicit Tray(Desktop& desktop);
  ~Tray() override;
  bool Add(const std::string& hint, std::string_view ico) override;
  bool Remove() override;
  bool Shown() override;
  backends::TrayClicks Clicks;

 private:
  Desktop& desktop_;
};

class Browser : public Peer<browser::BrowserPeer> {
 public:
  explicit Browser(Desktop& desktop);
  ~Browser() override;
  void Navigate(const std::u16string& url, const ole::OleVariant& flags,
                const ole::OleVariant& targetFrameName, const ole::OleVariant& postData,
                const ole::OleVariant& headers) override;
  ole::HRESULT GetIDsOfNames(const std::string& name, ole::DISPID* id) override;
  ole::HRESULT Invoke(ole::DISPID id, ole::WORD flags, const ole::VARIANT* argument,
                      ole::VARIANT* result) override;
};

}  // namespace headless
