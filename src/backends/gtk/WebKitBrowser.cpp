// The page pane over WebKitGTK: an ephemeral, sandboxed web context (nothing stored on disk),
// navigation kept inside the pane, and the page's objects reached by property name through
// scripts run in a world of the program's own, which the page's scripts cannot see.
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backends/common/EngineRestarts.h"
#include "backends/common/NavigationPolicy.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/PageAnnouncer.h"
#include "backends/gtk/PaneNotice.h"
#include "backends/gtk/SandboxProbe.h"
#include "backends/gtk/Waits.h"
#include "browser/BrowserPeer.h"
#include "forms/Utf8.h"

namespace gtkbackend {

using namespace ole;

namespace {

constexpr const char* kWorld = "vellumi";
// How long an automation call may wait for the web process.
constexpr auto kScriptLimit = std::chrono::milliseconds(2000);
constexpr unsigned kMemoryLimitMb = 96;
// Making the engine holds the loop for about 0.1 s (the view, then the web process's launch), so
// it waits for the keyboard: it is made once this long has passed after the window was first
// drawn with no key typed into the window meanwhile, unless a lookup needs it first.
constexpr auto kEngineWait = std::chrono::milliseconds(150);

// A JavaScript string literal for any text.
std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = forms::NextCodePoint(text, i);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x2028 || cp == 0x2029) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
      out += buffer;
    } else {
      forms::AppendUtf8(out, cp);
    }
  }
  return out + "\"";
}

struct ScriptRun {
  bool done = false;
  bool failed = false;
  std::string value;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<std::shared_ptr<ScriptRun>*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  (*run)->done = true;
  if (value == nullptr) {
    (*run)->failed = true;
    g_clear_error(&error);
  } else {
    gchar* text = jsc_value_to_string(value);
    (*run)->value = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  delete run;  // NOLINT(cppcoreguidelines-owning-memory): the callback's own reference
}

class WebPane;

// One object of the page (the document, its body, ...), named by its path from document.
class PageObject : public IDispatch {
 public:
  PageObject(std::weak_ptr<WebKitWebView*> view, std::vector<std::string> path)
      : view_(std::move(view)), path_(std::move(path)) {}

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    if (name.empty()) return kUnknownName;
    names_.push_back(name);
    *id = static_cast<DISPID>(names_.size());
    return kOk;
  }

  HRESULT Invoke(DISPID id, WORD flags, const VARIANT* argument, VARIANT* result) override {
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return kMemberNotFound;
    const std::string& name = names_[static_cast<std::size_t>(id) - 1];
    std::string script = "(function(){var o=" + Expression() +
                         ";if(o==null)return 'x';var k=" + JsString(name) +
                         ";if(!(k in o))return 'u';";
    if (flags == kPropertyPut) {
      if (argument == nullptr) return kInvalidArgument;
      std::string value;
      if (argument->vt == VT_BSTR) {
        value = JsString(argument->bstrVal);
      } else if (argument->vt == VT_I4) {
        value = std::to_string(argument->lVal);
      } else {
        return kTypeMismatch;
      }
      script += "o[k]=" + value + ";return 'k';})()";
    } else if (flags == kPropertyGet) {
      script +=
          "var v=o[k];if(v==null)return 'n';var t=typeof v;"
          "if(t==='object'||t==='function')return 'o';return 'v'+String(v);})()";
    } else {
      return kMemberNotFound;
    }
    std::string answer;
    HRESULT hr = Run(script, &answer);
    if (Failed(hr)) return hr;
    if (answer == "x") return kDisconnected;
    if (answer == "u") return kUnknownName;
    if (result == nullptr) return kOk;
    if (answer == "o") {
      std::vector<std::string> path = path_;
      path.push_back(name);
      result->vt = VT_DISPATCH;
      result->pdispVal = std::make_shared<PageObject>(view_, std::move(path));
    } else if (answer == "n") {
      result->vt = VT_NULL;
    } else if (!answer.empty() && answer[0] == 'v') {
      result->vt = VT_BSTR;
      result->bstrVal = answer.substr(1);
    }
    return kOk;
  }

 private:
  std::string Expression() const {
    std::string expression = "document";
    for (const std::string& step : path_) expression += "[" + JsString(step) + "]";
    return expression;
  }

  // Runs a script in the program's world and waits, bounded, for its answer. The loop run
  // meanwhile serves the web process; the program's own events wait their turn.
  HRESULT Run(const std::string& script, std::string* answer) {
    std::shared_ptr<WebKitWebView*> view = view_.lock();
    if (!view) return kDisconnected;
    auto run = std::make_shared<ScriptRun>();
    webkit_web_view_evaluate_javascript(*view, script.c_str(), -1, kWorld, nullptr, nullptr,
                                        OnScriptDone, new std::shared_ptr<ScriptRun>(run));
    if (!IterateUntil([&run] { return run->done; }, kScriptLimit)) return kTimeout;
    if (run->failed) return kException;
    *answer = run->value;
    return kOk;
  }

  std::weak_ptr<WebKitWebView*> view_;
  std::vector<std::string> path_;
  std::vector<std::string> names_;
};

// One dictionary page at a time needs little: the engine is told to give memory back early
// rather than keep caches for pages that will not come again.
WebKitMemoryPressureSettings* NewMemoryPressureSettings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMb);
  // The strict threshold first: a conservative one at or above the strict one in force (0.5
  // by default) is refused.
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.8);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(settings, 120.0);
  return settings;
}

// Turns off one of the engine's features by its name, where the engine has it.
void TurnOff(WebKitSettings* settings, const char* feature) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* known = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(known), feature) == 0) {
      webkit_settings_set_feature_enabled(settings, known, FALSE);
    }
  }
  webkit_feature_list_unref(features);
#else
  (void)settings;
  (void)feature;
#endif
}

// Ephemeral (nothing on disk), sandboxed, and caching for one document at a time.
GObjectRef<WebKitWebContext> CreateContext() {
  // Classic scroll bars, always shown: an overlay bar fades out after every page is scrolled,
  // a few seconds of animation frames across three processes for each lookup.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  WebKitMemoryPressureSettings* settings = NewMemoryPressureSettings();
  // For the network process; it must be said before the first context exists.
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  GObjectRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                      "memory-pressure-settings", settings, nullptr));
  webkit_memory_pressure_settings_free(settings);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return GObjectRef<WebKitWebContext>(context);
}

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
      // would first find its bus connection closed under it, and say so.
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
    result->pdispVal = std::make_shared<PageObject>(view_, std::vector<std::string>{});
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
    g_signal_connect(context_.get(), "download-started", G_CALLBACK(OnDownload), nullptr);
    GtkWidget* widget = webkit_web_view_new_with_context(context_.get());
    view_ = std::make_shared<WebKitWebView*>(WEBKIT_WEB_VIEW(widget));
    WebKitSettings* settings = webkit_web_view_get_settings(*view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // A dictionary page needs no service worker (nothing of one would be kept between starts
    // anyway), and their bookkeeping wakes the network process each time the pane is hidden
    // or shown.
    TurnOff(settings, "ServiceWorkers");
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(widget, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    g_signal_connect(widget, "context-menu", G_CALLBACK(OnContextMenu), this);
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

  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer /*self*/) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // A response the pane cannot show would be a download: refused.
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision)) == FALSE) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !backends::NavigationAllowed(uri, backends::PageEngine::WebKit)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // A link meant for a new window opens in the pane, when the user asked for it.
      webkit_policy_decision_ignore(decision);
      if (webkit_navigation_action_is_user_gesture(action) != FALSE) {
        webkit_web_view_load_uri(view, uri);
      }
      return TRUE;
    }
    return FALSE;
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

  static gboolean OnContextMenu(WebKitWebView* /*view*/, WebKitContextMenu* menu,
                                GdkEvent* /*event*/, WebKitHitTestResult* /*hit*/,
                                gpointer /*self*/) {
    // Nothing that opens windows or saves files.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item != nullptr; item = item->next) {
      auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
      switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
          webkit_context_menu_remove(menu, entry);
          break;
        default:
          break;
      }
    }
    g_list_free(items);
    return FALSE;
  }

  static void OnDownload(WebKitWebContext* /*context*/, WebKitDownload* download,
                         gpointer /*data*/) {
    webkit_download_cancel(download);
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
  std::shared_ptr<WebKitWebView*> view_;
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
