#!/usr/bin/env python3
"""A freedesktop notification service on the session bus that prints each notification as
"notify: <summary>|<body>", then "notify-from: <app name>|<app icon>|<desktop-entry hint>", and
answers with a new id."""
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name='org.freedesktop.Notifications'>
<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>
<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>
<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>
<arg type='u' direction='out'/></method>
<method name='GetCapabilities'><arg type='as' direction='out'/></method>
</interface></node>"""
count = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global count
    if method == "Notify":
        count += 1
        args = parameters.unpack()
        print(f"notify: {args[3]}|{args[4]}", flush=True)
        print(f"notify-from: {args[0]}|{args[2]}|{args[6].get('desktop-entry', '')}", flush=True)
        invocation.return_value(GLib.Variant("(u)", (count,)))
    else:
        invocation.return_value(GLib.Variant("(as)", ([],)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/Notifications", info, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: sys.exit(1))
GLib.MainLoop().run()
