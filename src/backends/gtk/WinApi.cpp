// The program's Windows calls on Linux: the instance mutex as a per-user flock(2) lock, the
// clipboard through GTK, and the key state through the X server.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "backends/common/ClipboardFormats.h"
#include "backends/common/CopyWait.h"
#include "backends/common/LockFileName.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/ClipboardReader.h"
#include "backends/gtk/KeyWatch.h"
#include "forms/Utf8.h"

namespace gtkbackend {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct MutexHandle {
  int fd = -1;
  // Set while this process holds the lock: the file goes when the lock is let go.
  std::string path;
};

// How often a lock is taken again whose file a holder removed as it ended, in the moment
// between opening and locking it.
constexpr int kLockTries = 8;

// The lock file this process holds. The program never closes its mutex; the file goes at exit
// instead, still locked, so that no one takes a lock on a file that is gone.
std::string& HeldLockFile() {
  static std::string path;
  return path;
}

void RemoveHeldLockFile() {
  if (!HeldLockFile().empty()) unlink(HeldLockFile().c_str());
}

// The user's runtime directory, if it is one only the user can write to.
const char* PrivateRuntimeDirectory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir == nullptr || dir[0] != '/') {
    lastError = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  struct stat info = {};
  if (lstat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return dir;
}

struct Clipboard {
  bool open = false;
  std::string text;
  // What GetClipboardData handed out in the registered formats, by format.
  std::map<UINT, std::string> data;
};

backends::ClipboardFormats& RegisteredFormats() {
  static backends::ClipboardFormats formats;
  return formats;
}

// The X target or MIME type a registered format stands for: its name.
const std::string* FormatName(UINT format) { return RegisteredFormats().Name(format); }

bool OwnClipboard() {
  EnsureToolkit();
  // GDK (3.24) also knows other applications' owner windows (as foreign windows, from
  // owner-change events); only a window of its own means this program holds the clipboard.
  GdkWindow* owner = gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD);
  return owner != nullptr && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
}

Clipboard& TheClipboard() {
  static Clipboard clipboard;
  return clipboard;
}

// The clipboard's text, or nothing. Text that this program itself copied (from its edit box or
// its page) is served by the toolkit at once; another application's is fetched by the clipboard
// reader, bounded, so that the program's own events never run inside the wait.
std::optional<std::string> ReadClipboardText() {
  if (OwnClipboard()) {
    g_autofree gchar* text =
        gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  }
  return ThePlatform().Clipboard().ReadText(kOwnerLimit);
}

// Whether one of the program's own windows has the keyboard focus: a Ctrl+C there is copied by
// the program itself.
bool OwnWindowActive() {
  g_autoptr(GList) windows = gtk_window_list_toplevels();
  bool active = false;
  for (GList* window = windows; window != nullptr; window = window->next) {
    active = active || gtk_window_is_active(GTK_WINDOW(window->data)) != FALSE;
  }
  return active;
}

}  // namespace

}  // namespace gtkbackend

using gtkbackend::lastError;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*lpMutexAttributes*/, BOOL /*bInitialOwner*/,
                    LPCSTR lpName) {
  const char* dir = gtkbackend::PrivateRuntimeDirectory();
  if (dir == nullptr) return nullptr;
  std::string path = std::string(dir) + "/" + backends::LockFileName(lpName);
  for (int attempt = 0; attempt < gtkbackend::kLockTries; ++attempt) {
    // The descriptor is not inherited, so the web processes never hold the lock.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info = {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
      if (fd >= 0) close(fd);
      lastError = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    // The kernel drops the lock when the process ends, however it ends.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        lastError = ERROR_ALREADY_EXISTS;
        // The lock is named after the application, and the refusal that follows comes before
        // the program names itself: its box belongs to an application named as the running one.
        gtkbackend::NameApplication(lpName);
        return new gtkbackend::MutexHandle{fd, ""};  // NOLINT(cppcoreguidelines-owning-memory)
      }
      close(fd);
      lastError = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    struct stat named = {};
    if (stat(path.c_str(), &named) != 0 || named.st_ino != info.st_ino ||
        named.st_dev != info.st_dev) {
      close(fd);  // locked a file its holder removed as it ended
      continue;
    }
    // Named before the removal is registered, so that the name outlives it at exit.
    gtkbackend::HeldLockFile() = path;
    static const bool removedAtExit = std::atexit(gtkbackend::RemoveHeldLockFile) == 0;
    (void)removedAtExit;
    lastError = ERROR_SUCCESS;
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    return new gtkbackend::MutexHandle{fd, path};
  }
  lastError = ERROR_ACCESS_DENIED;
  return nullptr;
}

DWORD GetLastError() { return lastError; }

BOOL CloseHandle(HANDLE hObject) {
  auto* handle = static_cast<gtkbackend::MutexHandle*>(hObject);
  if (handle == nullptr) return FALSE;
  if (!handle->path.empty()) {
    unlink(handle->path.c_str());
    gtkbackend::HeldLockFile().clear();
  }
  close(handle->fd);
  delete handle;  // NOLINT(cppcoreguidelines-owning-memory)
  return TRUE;
}

BOOL OpenClipboard(HWND /*hWndNewOwner*/) {
  gtkbackend::TheClipboard().open = true;
  return TRUE;
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat) {
  return lpszFormat != nullptr ? gtkbackend::RegisteredFormats().Register(lpszFormat) : 0;
}

// Only another application's copy can carry a registered format: the program's own copies are
// its edit box's and its page's plain text.
BOOL IsClipboardFormatAvailable(UINT format) {
  const std::string* name = gtkbackend::FormatName(format);
  if (name == nullptr || gtkbackend::OwnClipboard()) return FALSE;
  return gtkbackend::ThePlatform().Clipboard().Offers(*name, gtkbackend::kOwnerLimit) ? TRUE
                                                                                      : FALSE;
}

HANDLE GetClipboardData(UINT uFormat) {
  gtkbackend::Clipboard& clipboard = gtkbackend::TheClipboard();
  if (!clipboard.open) return nullptr;
  if (uFormat != CF_TEXT) {
    // Asked for only when offered, so that an owner without it costs no wait.
    if (IsClipboardFormatAvailable(uFormat) == FALSE) return nullptr;
    std::optional<std::string> data = gtkbackend::ThePlatform().Clipboard().Read(
        *gtkbackend::FormatName(uFormat), gtkbackend::kOwnerLimit);
    if (!data) return nullptr;
    return &(clipboard.data[uFormat] = std::move(*data));
  }
  // Ctrl+C is often seen before the copying application has taken the clipboard.
  gtkbackend::ClipboardReader& reader = gtkbackend::ThePlatform().Clipboard();
  if (gtkbackend::OwnWindowActive()) {
    reader.WaitForOwnCopy(backends::kCopyWait);
  } else {
    reader.WaitForCopy(backends::kCopyWait);
  }
  std::optional<std::string> text = gtkbackend::ReadClipboardText();
  if (!text) return nullptr;
  clipboard.text = forms::ValidUtf8(*text);
  return &clipboard.text;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  return static_cast<std::string*>(hMem)->data();
}

BOOL GlobalUnlock(HGLOBAL hMem) { return hMem != nullptr ? TRUE : FALSE; }

SIZE_T GlobalSize(HGLOBAL hMem) {
  return hMem != nullptr ? static_cast<std::string*>(hMem)->size() : 0;
}

BOOL CloseClipboard() {
  gtkbackend::Clipboard& clipboard = gtkbackend::TheClipboard();
  if (!clipboard.open) return FALSE;
  clipboard.open = false;
  clipboard.data.clear();
  return TRUE;
}

SHORT GetKeyState(int nVirtKey) {
  return gtkbackend::ThePlatform().Keys().KeyDown(nVirtKey) ? static_cast<SHORT>(0x8000 - 0x10000)
                                                            : static_cast<SHORT>(0);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  gtkbackend::FormWindow* form = gtkbackend::FormWindow::FromHandle(hWnd);
  if (form == nullptr) return FALSE;
  if (nCmdShow == SW_RESTORE) return form->RestoreWithoutActivating() ? TRUE : FALSE;
  return form->IsShown() ? TRUE : FALSE;
}
