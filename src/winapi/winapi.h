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
__declspec(dllimport) HANDLE WINAPI
    CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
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

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
DWORD GetLastError();
BOOL CloseHandle(HANDLE hObject);

BOOL OpenClipboard(HWND hWndNewOwner);
HANDLE GetClipboardData(UINT uFormat);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
BOOL CloseClipboard();
UINT RegisterClipboardFormatA(LPCSTR lpszFormat);
BOOL IsClipboardFormatAvailable(UINT format);

BOOL ShowWindow(HWND hWnd, int nCmdShow);

SHORT GetKeyState(int nVirtKey);

// The program's entry function; the backend's process entry calls it.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

#endif
