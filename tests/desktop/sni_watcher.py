"""A StatusNotifierWatcher and host for the tests, on the session bus of the environment it is
started in. Needs GLib's introspection bindings (gi), so it runs under /usr/bin/python3.

It prints one line per event, flushed:
  ready                      it owns org.kde.StatusNotifierWatcher
  registered ID              an item registered (ID is its bus name and object path)
  refused SERVICE REASON     a registration it turned down
  unregistered ID            the item's bus name went away
and answers one line per command read from stdin:
  properties ID              -> properties JSON   (every property; pixmaps as [w, h, hex])
  call ID METHOD             -> called METHOD     (Activate, SecondaryActivate, ContextMenu
                                                   at 10, 20; Scroll 1 vertical;
                                                   ProvideXdgActivationToken "token")
  owner NAME                 -> owner NAME UNIQUE (or -, when nobody owns the name)
  menu ID PATH               -> menu JSON         (the whole layout of the item's menu
                                                   object at PATH, as GetLayout(0, -1, [])
                                                   gives it)
  unhost                     -> unhost            (the host's own name released, while the
                                                   watcher goes on saying it has a host, as
                                                   KDE's does once plasmashell has gone)
  drop ID                    -> drop ID           (unregistered while its owner stays, as a
                                                   host that cannot show an item does)
  hold                       -> hold on           (questions for the watcher's properties, a
                                                   listing, are kept unanswered from now on)
  stir ID N                  -> stir N            (N StatusNotifierItemRegistered signals for
                                                   ID, once N listings are kept: each makes
                                                   the item ask for one)
  flood ID N                 -> flood N           (N questions for the item's Menu, no answer
                                                   wanted, and the listings kept answered, all
                                                   passed on by the bus daemon: it has answered
                                                   a question of its own asked after them)
A failed request answers "error COMMAND MESSAGE". It ends when stdin closes."""
import json
import os
import threading

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
INTROSPECTION = f"""<node>
  <interface name="{WATCHER}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""
ARGUMENTS = {
    "Activate": GLib.Variant("(ii)", (10, 20)),
    "SecondaryActivate": GLib.Variant("(ii)", (10, 20)),
    "ContextMenu": GLib.Variant("(ii)", (10, 20)),
    "Scroll": GLib.Variant("(is)", (1, "vertical")),
    "ProvideXdgActivationToken": GLib.Variant("(s)", ("token",)),
}

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = {}  # ID -> (bus name, object path, the NameOwnerChanged subscription)
# The listings kept unanswered (hold), as GDBus's worker thread takes them in.
kept = {"holding": False, "calls": []}
kept_lock = threading.Lock()


def say(*words):
    print(*words, flush=True)


def pixmaps(value):
    return [[width, height, bytes(data).hex()] for width, height, data in value]


def as_json(properties):
    """The pixmaps' bytes as hex; everything else as it unpacks."""
    if "IconPixmap" in properties:
        properties["IconPixmap"] = pixmaps(properties["IconPixmap"])
    if "ToolTip" in properties:
        icon, images, title, text = properties["ToolTip"]
        properties["ToolTip"] = [icon, pixmaps(images), title, text]
    return properties


def emit(signal, *args):
    bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, signal,
                    GLib.Variant("(s)", args) if args else None)


def owner_of(name):
    try:
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetNameOwner", GLib.Variant("(s)", (name,)),
                             GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000,
                             None).unpack()[0]
    except GLib.Error:
        return None


def register(sender, service, invocation):
    if service.startswith("/"):
        name, path = sender, service
    else:
        name, path = service, "/StatusNotifierItem"
    # As the hosts do: the name must be the caller's already, or the host cannot reach it.
    if owner_of(name) != sender:
        say("refused", service, "the-name-is-not-the-caller's")
        invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                     f"{name} is not owned by {sender}")
        return
    item = name + path
    invocation.return_value(None)
    if item in items:
        return

    def changed(_bus, _sender, _path, _interface, _signal, parameters):
        if parameters.unpack()[2] == "" and item in items:
            bus.signal_unsubscribe(items.pop(item)[2])
            emit("StatusNotifierItemUnregistered", item)
            say("unregistered", item)

    subscription = bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                        "NameOwnerChanged", "/org/freedesktop/DBus", name,
                                        Gio.DBusSignalFlags.NONE, changed)
    items[item] = (name, path, subscription)
    emit("StatusNotifierItemRegistered", item)
    say("registered", item)


def on_call(_bus, sender, _path, _interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        register(sender, parameters.unpack()[0], invocation)
    else:
        invocation.return_value(None)


def on_property(_bus, _sender, _path, _interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", list(items))
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def keep_listings(_bus, message, incoming):
    """A filter on the worker thread: a question for the watcher's properties, while holding,
    is kept, and GDBus never sees it."""
    if (incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL
            and message.get_path() == "/StatusNotifierWatcher"
            and message.get_interface() == "org.freedesktop.DBus.Properties"
            and message.get_member() == "GetAll"):
        with kept_lock:
            if kept["holding"]:
                kept["calls"].append(message)
                return None
    return message


def kept_count():
    with kept_lock:
        return len(kept["calls"])


def answer_kept():
    """The kept listings answered, as on_property would have, and holding ended."""
    with kept_lock:
        calls, kept["calls"], kept["holding"] = kept["calls"], [], False
    for call in calls:
        reply = Gio.DBusMessage.new_method_reply(call)
        reply.set_body(GLib.Variant("(a{sv})", ({
            "RegisteredStatusNotifierItems": GLib.Variant("as", list(items)),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)},)))
        bus.send_message(reply, Gio.DBusSendMessageFlags.NONE)


def when(done, then):
    """`then` once `done` holds, checked from the loop."""
    def check():
        if not done():
            return True
        then()
        return False
    GLib.timeout_add(10, check)


def where(item):
    name, _, path = item.partition("/")
    return name, "/" + path


def answer(command, *args):
    def done(source, result):
        try:
            reply = source.call_finish(result)
        except GLib.Error as error:
            say("error", command, error.message)
            return
        if command == "properties":
            say("properties", json.dumps(as_json(reply.unpack()[0])))
        elif command == "menu":
            say("menu", json.dumps(reply.unpack()))
        else:
            say("called", args[1])

    if command == "owner":
        say("owner", args[0], owner_of(args[0]) or "-")
        return
    if command == "unhost":
        Gio.bus_unown_name(host_name)
        say("unhost", "released")
        return
    if command == "drop":
        bus.signal_unsubscribe(items.pop(args[0])[2])
        emit("StatusNotifierItemUnregistered", args[0])
        say("unregistered", args[0])
        say("drop", args[0])
        return
    if command == "hold":
        with kept_lock:
            kept["holding"] = True
        say("hold", "on")
        return
    if command == "stir":
        count = int(args[1])
        for _ in range(count):
            emit("StatusNotifierItemRegistered", args[0])
        when(lambda: kept_count() >= count, lambda: say("stir", str(count)))
        return
    name, path = where(args[0])
    if command == "flood":
        for _ in range(int(args[1])):
            message = Gio.DBusMessage.new_method_call(name, path,
                                                      "org.freedesktop.DBus.Properties", "Get")
            message.set_body(GLib.Variant("(ss)", (ITEM, "Menu")))
            message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
            bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        answer_kept()
        # The daemon handles a client's messages in order: once it answers this, it has passed
        # on every one sent before.
        bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetId", None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None,
                 lambda source, result: (source.call_finish(result), say("flood", args[1])))
        return
    if command == "properties":
        bus.call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                 GLib.Variant("(s)", (ITEM,)), None, Gio.DBusCallFlags.NONE, 5000, None, done)
    elif command == "menu":
        bus.call(name, args[1], "com.canonical.dbusmenu", "GetLayout",
                 GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None,
                 done)
    elif command == "call":
        bus.call(name, path, ITEM, args[1], ARGUMENTS[args[1]], None, Gio.DBusCallFlags.NONE,
                 5000, None, done)


pending = b""


def on_input(_fd, _condition):
    global pending
    data = os.read(0, 65536)
    if not data:
        loop.quit()
        return False
    pending += data
    while b"\n" in pending:
        line, _, pending = pending.partition(b"\n")
        words = line.decode().split()
        if words:
            try:
                answer(*words)
            except (IndexError, KeyError, TypeError, ValueError) as error:
                say("error", words[0], repr(error))
    return True


bus.add_filter(keep_listings)
node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_property, None)
Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                               lambda *_: say("ready"), lambda *_: loop.quit())
GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, 0, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      on_input)
# The host's own name, as Plasma's and Xfce's own one beside the watcher.
host_name = Gio.bus_own_name_on_connection(bus, f"org.kde.StatusNotifierHost-{os.getpid()}",
                                           Gio.BusNameOwnerFlags.NONE, None, None)
loop = GLib.MainLoop()
loop.run()
