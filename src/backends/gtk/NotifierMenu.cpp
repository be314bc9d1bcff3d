/*
 * Answers a host's questions about a menu that holds its root item and nothing else. The
 * constructor parses the interface description and registers the object on the bus; from then on
 * GDBus passes calls and property reads to two static handlers, until the destructor unregisters
 * it. The handlers keep no state: replies come from constants and the call's own arguments, so no
 * order of calls is needed. An id other than the root's gets an error where one item is asked for,
 * while the group calls leave it out or list it as an error.
 */
#include "backends/gtk/NotifierMenu.h"

#include <string_view>

namespace gtkbackend {
namespace {

// Must match the interface name in the XML below, since the constructor looks the parsed interface
// up by it.
constexpr const char* kInterface = "com.canonical.dbusmenu";
// The one item a menu always has, its root; ours has no children.
constexpr gint32 kRoot = 0;
// The layout never changes while the program runs, so its revision stays the same and no
// LayoutUpdated signal is sent.
constexpr guint32 kRevision = 1;

// GDBus checks incoming calls against these signatures before a handler runs, which is why the
// handlers read their arguments without testing types. Replies must match the "out" arguments too:
// a change here needs the same change in the handler's format strings.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// An empty array has no element to take its type from, so the type is spelled out. The result is a
// floating reference, which the g_variant_new or builder call it is handed to takes over; each use
// needs a fresh one.
GVariant* NoProperties() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// The ids of `ids` (an "ai") that name no item of the menu.
GVariant* Unknown(GVariant* ids) {
  // For ids [0, 5, 5] the result is [5, 5]: the root is skipped and duplicates are kept.
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  GVariantIter iter;
  g_variant_iter_init(&iter, ids);
  gint32 id = 0;
  while (g_variant_iter_next(&iter, "i", &id)) {
    if (id != kRoot) g_variant_builder_add(&errors, "i", id);
  }
  return g_variant_builder_end(&errors);
}

// This ends the invocation, so a caller must return straight after it and send no second reply.
void NoSuchItem(GDBusMethodInvocation* invocation, gint32 id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "the menu has no item %d", id);
}

}  // namespace

NotifierMenu::NotifierMenu(GDBusConnection* bus)
    : bus_(bus), node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)) {
  // The third entry, the property setter, is null because the XML declares its properties
  // read-only.
  static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  // The handlers run from the main context that is the thread's default at this call.
  object_ = g_dbus_connection_register_object(
      bus_, kPath, g_dbus_node_info_lookup_interface(node_.get(), kInterface), &vtable, this,
      nullptr, &error);
  // An id of 0 means the registration failed and `error` is set. The object still gets built, so
  // whoever makes a menu has to ask Exported().
  if (object_ == 0) {
    Say(backends::Note::TrayMenuNotMade, error->message);
  }
}

NotifierMenu::~NotifierMenu() {
  // The connection is borrowed, not referenced, so it must outlive the menu; NotifierItem declares
  // its bus before its menu, and members are destroyed in reverse order.
  if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
}

void NotifierMenu::OnMethodCall(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                const gchar* /*path*/, const gchar* /*interface*/,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer /*self*/) {
  // Each branch must answer the invocation exactly once, or the host waits until its call times
  // out.
  std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    g_variant_get_child(parameters, 0, "i", &parent);
    if (parent != kRoot) return NoSuchItem(invocation, parent);
    // The recursion depth and property names are not read, as they could not alter a root with no
    // properties or children. The reply is (1, (0, {}, [])).
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u(i@a{sv}@av))", kRevision, kRoot, NoProperties(),
                                  g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
  } else if (name == "GetGroupProperties") {
    g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) {
      // Ids that name no item are left out without an error: [0, 7] gives [(0, {})].
      if (id == kRoot) g_variant_builder_add(&found, "(i@a{sv})", id, NoProperties());
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&found)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    g_variant_get_child(parameters, 0, "i", &id);
    if (id != kRoot) return NoSuchItem(invocation, id);
    // The root's property set is empty in every reply, so even a valid id ends in an error here.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "the menu's root has no such property");
  } else if (name == "Event") {
    // Nothing in the menu to click, open or close.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "EventGroup") {
    g_autoptr(GVariant) events = g_variant_get_child_value(parameters, 0);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    // The null pointers skip the event's name, data and timestamp, so nothing is allocated that
    // would need freeing. Events for ids 0 and 4 give the errors [4].
    while (g_variant_iter_next(&iter, "(isvu)", &id, nullptr, nullptr, nullptr)) {
      if (id != kRoot) g_variant_builder_add(&errors, "i", id);
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai)", g_variant_builder_end(&errors)));
  } else if (name == "AboutToShow") {
    gint32 id = 0;
    g_variant_get_child(parameters, 0, "i", &id);
    if (id != kRoot) return NoSuchItem(invocation, id);
    // FALSE tells the host that the layout it already has is still current.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
    // The first array, the items needing an update, is empty whatever was asked; ids [0, 5] give
    // [] and [5].
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  Unknown(ids)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* NotifierMenu::OnGetProperty(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                      const gchar* /*path*/, const gchar* /*interface*/,
                                      const gchar* property, GError** error, gpointer /*self*/) {
  std::string_view name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  // GDBus needs the error set whenever null is returned, and passes it to the caller as the reply.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace gtkbackend
