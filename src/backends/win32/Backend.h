// Shared pieces of the Windows backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "forms/Peers.h"
#include "winapi/winapi.h"

namespace win32backend {

// The program's UTF-8 and the system's UTF-16.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// Lengths laid out at 96 pixels per inch, at the screen's resolution.
int Scale(int pixels);

// The window a form's controls are children of, and the form's record of them: a control's
// window joins the form's tab order, and focus asked for before the form is shown is given
// when it is.
HWND ClientWindow(forms::FormPeer& form);
void AdoptControl(forms::FormPeer& form, const forms::ControlPeer* peer, HWND window);
void ForgetControl(forms::FormPeer& form, const forms::ControlPeer* peer);
void FocusControl(forms::FormPeer& form, HWND window);

// The notification-area icon.
std::unique_ptr<forms::TrayPeer> CreateNotifyIcon();

// The makers of the peers of the other files: the form window (FormWindow.cpp), the controls
// (Controls.cpp) and the timers (Timers.cpp).
std::unique_ptr<forms::FormPeer> CreateFormWindow();
std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& form);
std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& form);
std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& form);
std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& form);
std::unique_ptr<forms::TimerPeer> CreateTimerPeer();

// The application's top-level window, as the framework has it: never seen itself (it has no
// size), it carries the taskbar button and owns the form (made at the first call). The form's
// own window while there is a form, else nullptr.
HWND ApplicationWindow();
HWND CurrentFormWindow();
// Every timer that listens hears of a key change, from the loop.
void RaiseKeyChange();

// The message loop offers every message here first; a filter that returns true has handled it.
// The page pane uses it to give the page the keys meant for it.
using MessageFilter = std::function<bool(void* message)>;
void SetMessageFilter(const void* owner, MessageFilter filter);

// Starts watching the keyboard for the key samples (a low-level hook that only records).
void StartKeyWatch();
// From the hook: a sampled key went down or up. The timers hear of it from the loop, after the
// program's own window has handled the key when it has the keyboard (a copy made there is the
// program's own).
void NotifyKeyChange();

// A system call the program cannot go on without has failed: throws the framework's failure,
// `what` followed by the system's text for `code` (a GetLastError value or an HRESULT), for the
// standard error display.
[[noreturn]] void FailWithSystemError(const std::string& what, std::uint32_t code);
// Something the program does without has failed: said once, in the debugger's output (a GUI
// program has no console), since a box at every start would be out of proportion.
void SayDegraded(const std::string& what);

// Ends OLE on this thread if Initialize started it; for the process entry, once the forms are
// gone.
void EndOle();

}  // namespace win32backend
