// Screen readers hear a page's arrival in one of two ways, and each hears it once:
// - one that listens for announcements (object:announcement; Orca 46 and later) is sent one;
// - one that does not (Orca 43, Debian 12's) speaks an object of the notification role that
//   becomes showing, even from an application without the focus: the window gets such an
//   object, with no widget behind it, so nothing on the screen changes.
// Orca 46 and later speak both kinds, so which one is sent depends on whether an assistive
// technology has asked the accessibility registry for announcements.
#include "backends/gtk/PageAnnouncer.h"

#include <atk/atk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "backends/common/PageNotice.h"

namespace {

// WebKitGTK (2.50) sets a page's title after the page has finished loading, at once on a quiet
// machine and over half a second later on a busy one; the arrival waits this long for it, then
// says the word alone. A page with a title (every dictionary page has one) is told as soon as it
// comes.
constexpr auto kTitleWait = std::chrono::milliseconds(2000);
// A registry that does not answer soon is not waited for.
constexpr int kRegistryLimitMs = 1000;

// The notification object: an accessible of its own, shown to screen readers only.
struct VellumiNotice {
  AtkObject parent;
  gboolean shown;
};
struct VellumiNoticeClass {
  AtkObjectClass parent;
};

G_DEFINE_TYPE(VellumiNotice, vellumi_notice, ATK_TYPE_OBJECT)  // NOLINT

AtkStateSet* NoticeStates(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(vellumi_notice_parent_class)->ref_state_set(object);
  if (reinterpret_cast<VellumiNotice*>(object)->shown != FALSE) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  return states;
}

void vellumi_notice_class_init(
    VellumiNoticeClass* klass) {  // NOLINT(readability-identifier-naming)
  ATK_OBJECT_CLASS(klass)->ref_state_set = NoticeStates;
}

void vellumi_notice_init(VellumiNotice* notice) {  // NOLINT(readability-identifier-naming)
  notice->shown = FALSE;
  atk_object_set_role(ATK_OBJECT(notice), ATK_ROLE_NOTIFICATION);
}

// Whether a listener registered for `registered` hears object:announcement: the registry keeps
// each listener's event as it was asked for, a whole type or a prefix of it.
bool HearsAnnouncements(std::string_view registered) {
  constexpr std::string_view kEvent = "object:announcement";
  while (!registered.empty() && registered.back() == ':') registered.remove_suffix(1);
  if (registered.size() > kEvent.size()) return false;
  auto same = [](char a, char b) { return g_ascii_tolower(a) == g_ascii_tolower(b); };
  if (!std::equal(registered.begin(), registered.end(), kEvent.begin(), same)) return false;
  return registered.size() == kEvent.size() || kEvent[registered.size()] == ':';
}

bool Cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
}

}  // namespace

namespace gtkbackend {

PageAnnouncer::PageAnnouncer(GtkWidget* window) : window_(window), cancel_(g_cancellable_new()) {}

PageAnnouncer::~PageAnnouncer() {
  g_cancellable_cancel(cancel_.get());
  if (titleTimer_ != 0) g_source_remove(titleTimer_);
  if (view_.get() != nullptr) g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void PageAnnouncer::Watch(WebKitWebView* view) {
  view_ = GObjectRef<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view)));
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnTerminated), this);
}

void PageAnnouncer::Expect(const std::string& url) {
  // A page asked for before the last one was told replaces it: only the page shown is told.
  Forget();
  term_ = backends::SearchTermOf(url);
  expecting_ = true;
  committed_ = false;
}

void PageAnnouncer::Forget() {
  if (titleTimer_ != 0) g_source_remove(titleTimer_);
  titleTimer_ = 0;
  expecting_ = false;
  loaded_ = false;
  text_.clear();
}

void PageAnnouncer::OnLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
  auto* announcer = static_cast<PageAnnouncer*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    announcer->titled_ = false;
    announcer->committed_ = true;
  }
  // The end of a load that never committed after the page was asked for is the end of the one
  // it replaced, cut short.
  if (event != WEBKIT_LOAD_FINISHED || !announcer->expecting_ || announcer->loaded_ ||
      !announcer->committed_) {
    return;
  }
  announcer->loaded_ = true;
  if (announcer->titled_) {
    announcer->Tell();
  } else {
    announcer->titleTimer_ =
        g_timeout_add(static_cast<guint>(kTitleWait.count()), OnTitleLate, announcer);
  }
}

// A page that did not come is not told as come (its load still finishes, after this). A load
// cancelled is one a newer load replaced: the engine says so, and ends it, only once that newer
// one, the page now expected, has begun (the empty page the engine starts with, say, or a slow
// page the next lookup cut short), and that page is still told.
gboolean PageAnnouncer::OnLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/,
                                     gchar* /*uri*/, GError* error, gpointer self) {
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    static_cast<PageAnnouncer*>(self)->Forget();
  }
  return FALSE;
}

// The page expected never comes once its web process has gone; the notice the pane loads in its
// place is no page of the user's.
void PageAnnouncer::OnTerminated(WebKitWebView* /*view*/,
                                 WebKitWebProcessTerminationReason /*reason*/, gpointer self) {
  static_cast<PageAnnouncer*>(self)->Forget();
}

void PageAnnouncer::OnTitle(GObject* view, GParamSpec* /*property*/, gpointer self) {
  auto* announcer = static_cast<PageAnnouncer*>(self);
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (title == nullptr || title[0] == '\0') return;
  announcer->titled_ = true;
  if (announcer->titleTimer_ != 0) {
    g_source_remove(announcer->titleTimer_);
    announcer->titleTimer_ = 0;
    announcer->Tell();
  }
}

gboolean PageAnnouncer::OnTitleLate(gpointer self) {
  auto* announcer = static_cast<PageAnnouncer*>(self);
  announcer->titleTimer_ = 0;
  announcer->Tell();
  return G_SOURCE_REMOVE;
}

void PageAnnouncer::Tell() {
  const char* title = titled_ ? webkit_web_view_get_title(view_.get()) : nullptr;
  std::string text = backends::PageNoticeText(term_, title != nullptr ? title : "");
  g_autofree gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  text_ = valid;
  expecting_ = false;
  // Without the toolkit's bridge no assistive technology hears the program, and asking for
  // the accessibility bus would start one for nothing.
  const char* noBridge = std::getenv("NO_AT_BRIDGE");
  if (noBridge != nullptr && std::string_view(noBridge) != "0") return;
  if (bus_.get() != nullptr) {
    AskListeners();
    return;
  }
  // The accessibility bus's address: where the toolkit's bridge found it.
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') {
    Connect(address);
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, cancel_.get(), OnSession, this);
}

PageAnnouncer* PageAnnouncer::After(bool done, const GError* error, gpointer self) {
  if (Cancelled(error)) return nullptr;
  auto* announcer = static_cast<PageAnnouncer*>(self);
  if (done) return announcer;
  announcer->Say(false);
  return nullptr;
}

void PageAnnouncer::OnSession(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) session = g_bus_get_finish(result, &error);
  PageAnnouncer* announcer = After(session != nullptr, error, self);
  if (announcer == nullptr) return;
  g_dbus_connection_call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                         nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kRegistryLimitMs,
                         announcer->cancel_.get(), OnBusAddress, announcer);
}

void PageAnnouncer::OnBusAddress(GObject* source, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  PageAnnouncer* announcer = After(reply != nullptr, error, self);
  if (announcer == nullptr) return;
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  announcer->Connect(address);
}

void PageAnnouncer::Connect(const char* address) {
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel_.get(), OnBus, this);
}

void PageAnnouncer::OnBus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  GObjectRef<GDBusConnection> bus(g_dbus_connection_new_for_address_finish(result, &error));
  PageAnnouncer* announcer = After(bus.get() != nullptr, error, self);
  if (announcer == nullptr) return;
  announcer->bus_ = std::move(bus);
  announcer->AskListeners();
}

void PageAnnouncer::AskListeners() {
  g_dbus_connection_call(bus_.get(), "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                         "org.a11y.atspi.Registry", "GetRegisteredEvents", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kRegistryLimitMs, cancel_.get(), OnListeners,
                         this);
}

void PageAnnouncer::OnListeners(GObject* source, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  PageAnnouncer* announcer = After(reply != nullptr, error, self);
  if (announcer == nullptr) return;
  bool heard = false;
  if (g_variant_n_children(reply) == 1) {
    // (bus name, event type[, ...]) for each listener.
    g_autoptr(GVariant) listeners = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; g_variant_is_container(listeners) && i < g_variant_n_children(listeners);
         ++i) {
      g_autoptr(GVariant) listener = g_variant_get_child_value(listeners, i);
      if (g_variant_is_container(listener) && g_variant_n_children(listener) >= 2) {
        g_autoptr(GVariant) event = g_variant_get_child_value(listener, 1);
        if (g_variant_is_of_type(event, G_VARIANT_TYPE_STRING)) {
          heard = heard || HearsAnnouncements(g_variant_get_string(event, nullptr));
        }
      }
    }
  }
  announcer->Say(heard);
}

void PageAnnouncer::Say(bool announcementHeard) {
  if (text_.empty()) return;  // a newer page was asked for meanwhile
  std::string text = std::move(text_);
  text_.clear();
  AtkObject* window = gtk_widget_get_accessible(window_);
  if (announcementHeard && g_signal_lookup("announcement", G_OBJECT_TYPE(window)) != 0) {
    g_signal_emit_by_name(window, "announcement", text.c_str());
    return;
  }
  if (notice_.get() == nullptr) {
    notice_ = GObjectRef<AtkObject>(ATK_OBJECT(g_object_new(vellumi_notice_get_type(), nullptr)));
    atk_object_set_parent(notice_.get(), window);
  }
  auto* notice = reinterpret_cast<VellumiNotice*>(notice_.get());
  if (notice->shown != FALSE) {
    notice->shown = FALSE;
    atk_object_notify_state_change(notice_.get(), ATK_STATE_SHOWING, FALSE);
  }
  atk_object_set_name(notice_.get(), text.c_str());
  notice->shown = TRUE;
  atk_object_notify_state_change(notice_.get(), ATK_STATE_SHOWING, TRUE);
}

}  // namespace gtkbackend
