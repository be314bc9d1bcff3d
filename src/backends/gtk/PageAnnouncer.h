// Tells the user's screen reader that a page the program asked for has come, the copy lookup's
// (which leaves the focus in another application) and the typed lookup's (whose focus never
// leaves the edit box) alike, once per page, without taking the focus or changing anything on
// the screen.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "backends/gtk/Backend.h"

namespace gtkbackend {

class PageAnnouncer {
 public:
  explicit PageAnnouncer(GtkWidget* window);
  PageAnnouncer(const PageAnnouncer&) = delete;
  PageAnnouncer& operator=(const PageAnnouncer&) = delete;
  PageAnnouncer(PageAnnouncer&&) = delete;
  PageAnnouncer& operator=(PageAnnouncer&&) = delete;
  ~PageAnnouncer();

  // The view whose pages are told (the pane makes it late, once).
  void Watch(WebKitWebView* view);
  // The program asks for this page: its arrival is told once it has loaded.
  void Expect(const std::string& url);

 private:
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static void OnTitle(GObject* view, GParamSpec* property, gpointer self);
  static void OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                           gpointer self);
  static gboolean OnTitleLate(gpointer self);
  static void OnListeners(GObject* source, GAsyncResult* result, gpointer self);
  static void OnSession(GObject* source, GAsyncResult* result, gpointer self);
  static void OnBusAddress(GObject* source, GAsyncResult* result, gpointer self);
  static void OnBus(GObject* source, GAsyncResult* result, gpointer self);
  // The announcer once one of its asynchronous steps has ended, as `done` (the step's answer
  // came) and `error` tell: null where the step was cancelled (the announcer is gone), or
  // failed, and then the page is told the way every screen reader hears.
  static PageAnnouncer* After(bool done, const GError* error, gpointer self);

  void Forget();
  void Tell();
  void Connect(const char* address);
  void AskListeners();
  void Say(bool announcementHeard);

  GtkWidget* window_;
  GObjectRef<WebKitWebView> view_;
  GObjectRef<AtkObject> notice_;
  // The accessibility bus, where the registry says which events assistive technologies listen
  // for; reached once, at the first page.
  GObjectRef<GDBusConnection> bus_;
  GObjectRef<GCancellable> cancel_;
  // The term of the page asked for, until it is told.
  std::string term_;
  bool expecting_ = false;
  bool loaded_ = false;
  // Whether the page now shown has set its title since it was committed.
  bool titled_ = false;
  // Whether a page has been committed since the one expected was asked for.
  bool committed_ = false;
  std::string text_;
  guint titleTimer_ = 0;
};

}  // namespace gtkbackend
