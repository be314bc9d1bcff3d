// The few Windows API calls the program makes, with their constants. Off Windows the
// backend linked in implements them over the platform's own services. On Windows they are the
// system's own, declared here exactly as the system headers declare them, so the program's
// sources never see <windows.h> and its macros (MessageBox, FindResource, ...), which clash
// with the framework's names; the few calls whose behaviour the program changes there are
// routed to the backend.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)

// The system's own names for these, reserved or not.
// NOLINTBEGIN(bugprone-reserved-identifier)
struct HWND__;
struct HINSTANCE__;
struct _SECURITY_ATTRIBUTES;
// NOLINTEND(bugprone-reserved-identifier)
using BOOL = int;
using DWORD = unsigned long;
using UINT = unsigned int;
using SHORT = short;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using HANDLE = void*;
using HGLOBAL = HANDLE;
using HINSTANCE = HINSTANCE__*;
using HWND = HWND__*;
#if defined(_WIN64)
using SIZE_T = unsigned long long;
#else
using SIZE_T = unsigned long;
#endif
using LPSECURITY_ATTRIBUTES = _SECURITY_ATTRIBUTES*;

#define WINAPI __stdcall

#else

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using SHORT = std::int16_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using HANDLE = void*;
using HGLOBAL = void*;
using SIZE_T = std::size_t;
struct InstanceHandle;
using HINSTANCE = InstanceHandle*;
struct WindowHandle;
using HWND = WindowHandle*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define WINAPI

#endif

// Macros, as on Windows; toolkits that define them (GLib) agree on the values.
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

constexpr UINT CF_TEXT = 1;

constexpr int SW_RESTORE = 9;

constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr int IDOK = 1;

#if defined(_WIN32)

extern "C" {
__declspec(dllimport) HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
__declspec(dllimport) DWORD WINAPI GetLastError();
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE hObject);
__declspec(dllimport) LPVOID WINAPI GlobalLock(HGLOBAL hMem);
__declspec(dllimport) BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
__declspec(dllimport) SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
__declspec(dllimport) UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
__declspec(dllimport) BOOL WINAPI IsClipboardFormatAvailable(UINT format);
__declspec(dllimport) BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
}

// The calls the Windows backend carries: the clipboard's text is read as UTF-16 and handed on
// as UTF-8, the program's text everywhere, and it is read only once the copying application
// has put it there; a key tapped between two samples still counts as down.
namespace winapi {
BOOL OpenClipboard(HWND hWndNewOwner);
HANDLE GetClipboardData(UINT uFormat);
BOOL CloseClipboard();
SHORT GetKeyState(int nVirtKey);
}  // namespace winapi

#define OpenClipboard ::winapi::OpenClipboard
#define GetClipboardData ::winapi::GetClipboardData
#define CloseClipboard ::winapi::CloseClipboard
#define GetKeyState ::winapi::GetKeyState

#else

// What a backend off Windows owes behind each call, beyond what Windows documents.

// The one-copy mutex, named by lpName: per user, gone with the process however it ends, never
// inherited by child processes. A second holder gets a handle and ERROR_ALREADY_EXISTS from
// GetLastError. Where no private place for it exists, nullptr and an error other than
// ERROR_ALREADY_EXISTS: the program then runs without stopping a second copy.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// The error of the last call above that failed or reported one, per thread.
DWORD GetLastError();
BOOL CloseHandle(HANDLE hObject);

// Always succeeds: the clipboard is read, never owned.
BOOL OpenClipboard(HWND hWndNewOwner);
// CF_TEXT: the text of the copy the last Ctrl+C made, once the copying application has put it
// there (waited for, bounded by backends::kCopyWait from the key), as valid UTF-8 however it
// was sent; nullptr for no text, an owner that does not answer in time, or a copy not read
// whole. Nothing of the program's own runs during the wait. A registered format: the data of
// another application's copy in that form, or nullptr when it is not offered. The handle
// lives until CloseClipboard.
HANDLE GetClipboardData(UINT uFormat);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
// The bytes of the data, without a terminator.
SIZE_T GlobalSize(HGLOBAL hMem);
BOOL CloseClipboard();
// A format named as on Windows; on Linux its name is the X target or MIME type it stands for.
UINT RegisterClipboardFormatA(LPCSTR lpszFormat);
// Answers for other applications' copies only (the program's own carry no registered format),
// asking the owner at most once per copy, bounded: an owner that does not answer is no owner.
BOOL IsClipboardFormatAvailable(UINT format);

// SW_RESTORE: the minimised or tray-hidden window back into view without taking the keyboard
// focus from the application the user works in; TRUE when it was already shown. Other
// commands only answer whether it is shown.
BOOL ShowWindow(HWND hWnd, int nCmdShow);

// Down (negative) for VK_CONTROL, VK_SHIFT, VK_MENU, VK_RETURN and 'C' while held, and also
// when pressed since the key was last asked about (within a short while), so that a tap between
// two 90 ms samples still counts once (backends::KeyTaps); in a Wayland session another
// application's copy counts as a Ctrl+C tapped (backends::CopyCount). Answered from events
// already received: it never blocks and never runs the loop.
SHORT GetKeyState(int nVirtKey);

// The program's entry function; the backend's process entry calls it.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

#endif
