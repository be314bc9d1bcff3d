#include "backends/gtk/EngineSettings.h"

#include "backends/common/NavigationPolicy.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/EngineFiles.h"

namespace gtkbackend {
namespace {

constexpr unsigned kMemoryLimitMb = 96;

// One dictionary page at a time needs little: the engine is told to give memory back early
// rather than keep caches for pages that will not come again.
WebKitMemoryPressureSettings* NewMemoryPressureSettings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMb);
  // The strict threshold first: WebKitGTK (2.50) refuses a conservative one at or above the
  // strict one in force (0.5 by default).
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.8);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(settings, 120.0);
  return settings;
}

// Turns off one of the engine's features by its name, where the engine has it.
void TurnOff(WebKitSettings* settings, const char* feature) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* known = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(known), feature) == 0) {
      webkit_settings_set_feature_enabled(settings, known, FALSE);
    }
  }
#else
  (void)settings;
  (void)feature;
#endif
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer /*data*/) {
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

gboolean OnContextMenu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                       WebKitHitTestResult* /*hit*/, gpointer /*data*/) {
  // Nothing that opens windows or saves files.
  g_autoptr(GList) items = g_list_copy(webkit_context_menu_get_items(menu));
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
  return FALSE;
}

void OnDownload(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer /*data*/) {
  webkit_download_cancel(download);
}

}  // namespace

// Ephemeral (nothing on disk), sandboxed, and caching for one document at a time.
GObjectRef<WebKitWebContext> CreateContext() {
  NoteEngineFolders();
  // Classic scroll bars, always shown: an overlay bar fades out after every page is scrolled,
  // a few seconds of animation frames across three processes for each lookup.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  // The web process's alone. The network process is given none, so it runs no watch of its
  // own: with nothing stored its memory stays flat (11 MB over 200 lookups), and each look
  // reads its whole /proc/self/smaps, about 13 ms every poll at rest.
  g_autoptr(WebKitMemoryPressureSettings) settings = NewMemoryPressureSettings();
  GObjectRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                      "memory-pressure-settings", settings, nullptr));
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownload), nullptr);
  return GObjectRef<WebKitWebContext>(context);
}

WebKitWebView* CreateRestrictedView(WebKitWebContext* context) {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // A dictionary page needs no service worker (nothing of one would be kept between starts
  // anyway), and their bookkeeping wakes the network process each time the pane is hidden
  // or shown.
  TurnOff(settings, "ServiceWorkers");
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  return view;
}

}  // namespace gtkbackend
