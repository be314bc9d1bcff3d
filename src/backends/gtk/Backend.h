// What the files of the GTK backend share: the platform, the toolkit's start and styles
// (Platform.cpp), the form window (FormWindow.cpp), which the window calls and the tray icon
// reach, and the makers of the controls (Controls.cpp), the timers (Timers.cpp) and the tray
// icon (TrayIcon.cpp).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "backends/common/Notes.h"
#include "forms/Peers.h"
#include "winapi/winapi.h"

namespace gtkbackend {

// Opens the display and loads the program's fonts and styles once; exits with a one-line
// message when there is no X display to open.
void EnsureToolkit();
// What the program does without, said once on stderr, as the platform keeps its notes: the
// backend's one way of saying anything there.
void Say(backends::Note note, std::string_view detail = {});
// The application's name, as screen readers and the desktop show it.
void NameApplication(const std::string& name);

// Owns one GObject reference.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  explicit GObjectRef(T* object) : object_(object) {}
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  GObjectRef(GObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

// Owns one of GLib's other handles (a GVariant, a D-Bus node's description), freed by its own
// function: for a member; a function's own handles are g_autoptr's and g_autofree's.
template <class T, void (*Free)(T*)>
struct GFree {
  void operator()(T* handle) const { Free(handle); }
};
template <class T, void (*Free)(T*)>
using GOwned = std::unique_ptr<T, GFree<T, Free>>;
using VariantRef = GOwned<GVariant, g_variant_unref>;
using NodeInfoRef = GOwned<GDBusNodeInfo, g_dbus_node_info_unref>;

// The ICO file's best image as a pixbuf.
GObjectRef<GdkPixbuf> PixbufFromIco(std::string_view ico);

// Applies a font (and its colour) to one widget.
void ApplyFont(GtkWidget* widget, const forms::FontSpec& font);
// A colour of the form's (0x00BBGGRR, as Windows keeps them) in CSS, and a style sheet for one
// widget alone.
std::string CssColor(std::uint32_t bgr);
void AddStyle(GtkWidget* widget, const std::string& css);

class ClipboardReader;
class DataControl;
class KeyWatch;
class XConnection;

// The platform the framework runs on (forms::CurrentPlatform). It owns what the backend watches
// beside the toolkit, each made at its first use and gone with it: the second X connection, the
// key watcher on it, the data-control connection where there is one, and the clipboard reader
// over them.
class GtkPlatform : public forms::Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;
  GtkPlatform(GtkPlatform&&) = delete;
  GtkPlatform& operator=(GtkPlatform&&) = delete;

  void Initialize() override;
  void SetTitle(const std::string& title) override;
  int ShowMessageBox(forms::FormPeer* owner, const std::string& text, const std::string& caption,
                     unsigned flags) override;
  std::unique_ptr<forms::FormPeer> CreateFormPeer() override;
  std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& parent) override;
  std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& parent) override;
  std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& parent) override;
  std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& parent) override;
  std::unique_ptr<forms::TimerPeer> CreateTimer() override;
  std::unique_ptr<forms::TrayPeer> CreateTray(forms::FormPeer& owner) override;
  void RunLoop() override;
  void QuitLoop() override;

  // Every key of every application, over the second X connection.
  KeyWatch& Keys();
  // Other applications' copies, watched from the first call on.
  ClipboardReader& Clipboard();

 private:
  std::unique_ptr<XConnection> connection_;
  std::unique_ptr<KeyWatch> keys_;
  std::unique_ptr<DataControl> dataControl_;
  std::unique_ptr<ClipboardReader> clipboard_;
};

// This process's platform, for the Windows calls (WinApi.cpp), which are handed nothing.
GtkPlatform& ThePlatform();

class FormWindow;
std::unique_ptr<forms::TrayPeer> CreateTrayIcon(FormWindow& owner);
std::unique_ptr<forms::LabelPeer> CreateLabel(FormWindow& form);
std::unique_ptr<forms::EditPeer> CreateEdit(FormWindow& form, GtkPlatform& platform);
std::unique_ptr<forms::ButtonPeer> CreateButton(FormWindow& form);
std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(FormWindow& form);
std::unique_ptr<forms::TimerPeer> CreateTimerPeer(GtkPlatform& platform);

class FormWindow : public forms::FormPeer {
 public:
  FormWindow();
  ~FormWindow() override;

  void Apply(const forms::FormLook& look) override;
  void SetIcon(std::string_view ico) override;
  void SetTabOrder(const std::vector<forms::ControlPeer*>& order) override;
  void Show() override;
  void HideMinimized() override;
  void RestoreActivate() override;
  void ShowHidden() override;
  HWND Handle() override { return reinterpret_cast<HWND>(this); }

  // ShowWindow(SW_RESTORE): back into view, leaving the focus where the user has it.
  bool RestoreWithoutActivating();
  // The XDG activation token a D-Bus notification area handed over with the user's click, for
  // the RestoreActivate that follows it.
  void SetActivationToken(std::string token) { activationToken_ = std::move(token); }
  bool IsShown() const;

  GtkWidget* Window() const { return window_; }
  // A control's widget joins the form's client area (and may join its tab order).
  void Adopt(const forms::ControlPeer* peer, GtkWidget* widget);
  void Forget(const forms::ControlPeer* peer);
  void Place(GtkWidget* child, const forms::Rect& bounds);
  void Show(GtkWidget* child, bool shown);

  static FormWindow* FromHandle(HWND handle);

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  void BringBack();

  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  std::map<const forms::ControlPeer*, GtkWidget*> widgets_;
  std::map<GtkWidget*, forms::Rect> places_;
  bool hidden_ = false;
  std::string activationToken_;
};

}  // namespace gtkbackend
