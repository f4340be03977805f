"""A StatusNotifierWatcher and a notification service of the tests' own, on the session bus,
plus the small readers the tray tests need (PNG pixels, dbusmenu layouts)."""

import struct
import threading
import zlib

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


class Services:
    """Owns org.kde.StatusNotifierWatcher and org.freedesktop.Notifications; records items and
    notifications. The GLib loop runs on a thread of its own."""

    def __init__(self):
        self.items = []  # (bus name, object path)
        self.notices = []  # (summary, body)
        self.lock = threading.Lock()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        notifications = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", watcher, self._watcher_call,
                                 self._watcher_property, None)
        self.bus.register_object("/org/freedesktop/Notifications", notifications,
                                 self._notification_call, None, None)
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()
        for name in ("org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"):
            reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "RequestName",
                                       GLib.Variant("(su)", (name, 4)), None,
                                       Gio.DBusCallFlags.NONE, -1, None)
            assert reply.unpack()[0] == 1, name

    def _watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # An item may name its bus name or its object path.
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            with self.lock:
                self.items.append(item)
            conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (item[0] + item[1],)))
        invocation.return_value(None)

    def _watcher_property(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            with self.lock:
                return GLib.Variant("as", [a + b for a, b in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def _notification_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            args = params.unpack()
            with self.lock:
                self.notices.append((args[3], args[4]))
            invocation.return_value(GLib.Variant("(u)", (len(self.notices),)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test", "test", "1", "1.2")))
        else:
            invocation.return_value(None)

    def call(self, dest, path, iface, method, args=None, reply_type=None):
        reply = self.bus.call_sync(dest, path, iface, method, args,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def item_properties(self, item):
        (props,) = self.call(item[0], item[1], "org.freedesktop.DBus.Properties", "GetAll",
                             GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)))
        return props


def png_rgba(path):
    """(width, height, RGBA bytes) of an 8-bit RGBA, non-interlaced PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, out, prior = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += row
        prior = row
    return width, height, bytes(out)


def menu_tree(layout):
    """A dbusmenu layout (id, properties, children) as nested dicts."""
    ident, props, children = layout
    node = {"id": ident, "label": props.get("label", ""),
            "enabled": props.get("enabled", True), "visible": props.get("visible", True),
            "type": props.get("type", "standard"), "toggle": props.get("toggle-type", ""),
            "checked": props.get("toggle-state", 0) == 1,
            "children": [menu_tree(child) for child in children]}
    return node


def render(node, indent=""):
    """Lines like the unit tests' rendering: "label (off)", "[x] label", "---", submenus
    indented."""
    lines = []
    for child in node["children"]:
        if not child["visible"]:
            continue
        if child["type"] == "separator":
            lines.append(indent + "---")
            continue
        line = indent
        if child["toggle"] == "checkmark":
            line += "[x] " if child["checked"] else "[ ] "
        line += child["label"]
        if not child["enabled"]:
            line += " (off)"
        lines.append(line)
        if child["children"]:
            lines += render(child, indent + "  ")
    return lines


def find(node, label):
    for child in node["children"]:
        if child["label"] == label:
            return child
        found = find(child, label)
        if found:
            return found
    return None
