// The page pane over WebKitGTK: its place in the form, when its engine is made (and when it is
// not: a refused sandbox, a web process that dies at every start), its pages and their end. The
// engine's settings are EngineSettings', the page's objects Automation's.
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backends/common/EngineRestarts.h"
#include "backends/gtk/Automation.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/EngineSettings.h"
#include "backends/gtk/PageAnnouncer.h"
#include "backends/gtk/PaneNotice.h"
#include "backends/gtk/SandboxProbe.h"
#include "browser/BrowserPeer.h"
#include "forms/Utf8.h"

namespace gtkbackend {

using namespace ole;

namespace {

// Making the engine holds the loop for about 0.1 s (the view, then the web process's launch), so
// it waits for the keyboard: it is made once this long has passed after the window was first
// drawn with no key typed into the window meanwhile, unless a lookup needs it first.
constexpr auto kEngineWait = std::chrono::milliseconds(150);

// The pane's place in the form is taken at once; the engine (its context, its view and the
// processes behind them) is made once the window has been drawn, or when the pane is first
// used, so that it does not hold the window back from the screen.
class WebPane : public browser::BrowserPeer {
 public:
  explicit WebPane(FormWindow& form) : form_(form), announcer_(form.Window()) {
    EnsureToolkit();
    holder_ = gtk_event_box_new();
    g_object_ref_sink(holder_);
    gtk_style_context_add_class(gtk_widget_get_style_context(holder_), "vellumi-pane");
    form_.Adopt(this, holder_);
    drawnHandler_ = g_signal_connect_after(form_.Window(), "draw", G_CALLBACK(OnFormDrawn), this);
    keyHandler_ = g_signal_connect(form_.Window(), "key-press-event", G_CALLBACK(OnKey), this);
  }

  WebPane(const WebPane&) = delete;
  WebPane& operator=(const WebPane&) = delete;
  WebPane(WebPane&&) = delete;
  WebPane& operator=(WebPane&&) = delete;

  ~WebPane() override {
    if (drawnHandler_ != 0) g_signal_handler_disconnect(form_.Window(), drawnHandler_);
    if (keyHandler_ != 0) g_signal_handler_disconnect(form_.Window(), keyHandler_);
    if (engineTimer_ != 0) g_source_remove(engineTimer_);
    if (noticeDue_ != 0) g_source_remove(noticeDue_);
    form_.Forget(this);
    if (view_) {
      GtkWidget* widget = GTK_WIDGET(*view_);
      g_signal_handlers_disconnect_by_data(widget, this);
      // Ended now rather than when it notices the program gone: a web process still starting
      // (WebKitGTK 2.50) would first find its bus connection closed under it, and say so.
      webkit_web_view_terminate_web_process(*view_);
      view_.reset();
    }
    g_object_unref(holder_);
  }

  void SetBounds(const forms::Rect& bounds) override { form_.Place(holder_, bounds); }
  void SetVisible(bool visible) override { gtk_widget_set_visible(holder_, visible); }
  void SetFont(const forms::FontSpec& /*font*/) override {}
  void SetAccessibleText(const std::string& name, const std::string& description) override {
    AtkObject* accessible = gtk_widget_get_accessible(holder_);
    atk_object_set_name(accessible, name.c_str());
    atk_object_set_description(accessible, description.c_str());
  }
  void SetFocus() override {
    if (WebKitWebView* view = View()) gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  bool Focused() const override {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(form_.Window()));
    return view_ && focus == GTK_WIDGET(*view_);
  }

  void Navigate(const std::u16string& url, const OleVariant& /*flags*/,
                const OleVariant& /*targetFrameName*/, const OleVariant& /*postData*/,
                const OleVariant& /*headers*/) override {
    navigated_ = true;
    if (WebKitWebView* view = View()) {
      std::string address = forms::Utf8FromUtf16(url);
      announcer_.Expect(address);
      webkit_web_view_load_uri(view, address.c_str());
    }
  }

  HRESULT GetIDsOfNames(const std::string& /*name*/, DISPID* /*id*/) override {
    return kUnknownName;
  }

  HRESULT Invoke(DISPID id, WORD flags, const VARIANT* /*argument*/, VARIANT* result) override {
    if (id != kDocumentId || flags != kPropertyGet) return kMemberNotFound;
    if (!navigated_ || !view_ || webkit_web_view_get_uri(*view_) == nullptr) {
      result->vt = VT_EMPTY;  // nothing has been shown yet
      return kOk;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = PageDocument(view_);
    return kOk;
  }

 private:
  // The engine, made on first use; none where it cannot run (the pane says why instead).
  WebKitWebView* View() {
    if (noticeShown_) return nullptr;
    if (!view_) CreateView();
    return view_ ? *view_ : nullptr;
  }

  void CreateView() {
    if (engineTimer_ != 0) g_source_remove(engineTimer_);
    engineTimer_ = 0;
    if (keyHandler_ != 0) g_signal_handler_disconnect(form_.Window(), keyHandler_);
    keyHandler_ = 0;
    // An engine whose sandbox is refused would abort the program as it starts.
    if (sandbox_.Refused()) {
      ShowNotice(kSandboxRefusedNotice, sandbox_.Reason());
      return;
    }
    context_ = CreateContext();
    auto* view = CreateRestrictedView(context_.get());
    GtkWidget* widget = GTK_WIDGET(view);
    view_ = std::make_shared<WebKitWebView* const>(view);
    g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    announcer_.Watch(*view_);
    gtk_container_add(GTK_CONTAINER(holder_), widget);
    gtk_widget_show(widget);
  }

  // The first frame of the window is out: the engine is made once the keyboard has rested
  // (kEngineWait), so that the first keys a user types are shown at once; a lookup asked for
  // before then makes it at once.
  static gboolean OnFormDrawn(GtkWidget* window, cairo_t* /*cr*/, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    g_signal_handler_disconnect(window, pane->drawnHandler_);
    pane->drawnHandler_ = 0;
    if (!pane->view_) {
      pane->lastKey_ = std::chrono::steady_clock::now();
      pane->engineTimer_ = g_timeout_add_full(
          G_PRIORITY_LOW, static_cast<guint>(kEngineWait.count()), OnEngineDue, pane, nullptr);
    }
    return FALSE;
  }

  static gboolean OnKey(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer self) {
    static_cast<WebPane*>(self)->lastKey_ = std::chrono::steady_clock::now();
    return FALSE;
  }

  static gboolean OnEngineDue(gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    if (pane->view_) {
      pane->engineTimer_ = 0;
      return G_SOURCE_REMOVE;
    }
    // Still typing: asked again a while later.
    if (std::chrono::steady_clock::now() - pane->lastKey_ < kEngineWait) return G_SOURCE_CONTINUE;
    pane->engineTimer_ = 0;
    pane->CreateView();
    // The engine starts its web process at the first load: an empty one now spares the first
    // lookup that wait. It is nothing the program asked for, so it is not reported.
    if (pane->view_) webkit_web_view_load_uri(*pane->view_, "about:blank");
    return G_SOURCE_REMOVE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    if (event == WEBKIT_LOAD_FINISHED) pane->restarts_.Loaded();
    if (event != WEBKIT_LOAD_FINISHED || !pane->navigated_ || !pane->OnDocumentComplete) return;
    const char* uri = webkit_web_view_get_uri(view);
    pane->OnDocumentComplete(nullptr, uri != nullptr ? uri : "");
    g_idle_add_full(G_PRIORITY_LOW, OnPageSettled, nullptr, nullptr);
  }

  // What the toolkit freed while the page came in goes back to the system, not kept for a
  // next page that may be minutes away.
  static gboolean OnPageSettled(gpointer /*data*/) {
    malloc_trim(0);
    return G_SOURCE_REMOVE;
  }

  static void OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason /*reason*/,
                           gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    // A web process that dies at every start is not started again: the notice's own load
    // would start the next one.
    if (!pane->restarts_.Ended()) {
      pane->noticeShown_ = true;
      // The view is still in the engine's hands until this signal returns.
      if (pane->noticeDue_ == 0) pane->noticeDue_ = g_idle_add(OnEngineGivenUp, pane);
      return;
    }
    // The next lookup starts a new web process; until then the pane says what happened.
    webkit_web_view_load_html(
        view,
        "<!doctype html><meta charset=utf-8><body style='font:14px serif;margin:12px'>"
        "網頁已停止運作，請再查一次。<br>The page stopped working; look the word up again.",
        "about:blank");
  }

  static gboolean OnEngineGivenUp(gpointer self) {
    auto* pane = static_cast<WebPane*>(self);
    pane->noticeDue_ = 0;
    pane->ShowNotice(kEngineFailsNotice, "");
    return G_SOURCE_REMOVE;
  }

  // The pane says why it shows no page, in place of the engine, which is not made again.
  void ShowNotice(const char* text, const std::string& detail) {
    noticeShown_ = true;
    if (view_) {
      GtkWidget* widget = GTK_WIDGET(*view_);
      g_signal_handlers_disconnect_by_data(widget, this);
      view_.reset();
      gtk_widget_destroy(widget);
    }
    GtkWidget* notice = NewPaneNotice(text, detail);
    gtk_container_add(GTK_CONTAINER(holder_), notice);
    gtk_widget_show(notice);
  }

  FormWindow& form_;
  GtkWidget* holder_ = nullptr;
  gulong drawnHandler_ = 0;
  gulong keyHandler_ = 0;
  std::chrono::steady_clock::time_point lastKey_{};
  guint engineTimer_ = 0;
  // Whether the program has asked for a page yet.
  bool navigated_ = false;
  GObjectRef<WebKitWebContext> context_;
  LiveView view_;
  PageAnnouncer announcer_;
  // Started now, so that its answer is in when the engine is due.
  SandboxProbe sandbox_;
  backends::EngineRestarts restarts_;
  // The pane shows why it has no engine, or will once the dead one has let go of its view.
  bool noticeShown_ = false;
  guint noticeDue_ = 0;
};

}  // namespace
}  // namespace gtkbackend

std::unique_ptr<browser::BrowserPeer> browser::CreateBrowserPeer(forms::FormPeer& parent) {
  return std::make_unique<gtkbackend::WebPane>(static_cast<gtkbackend::FormWindow&>(parent));
}
