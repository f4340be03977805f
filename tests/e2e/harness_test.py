"""The end-to-end test's desktop, checked piece by piece: run as
  harness_test.py SOURCE_ROOT TESTD RURORED_STATUS

The tray host owns the watcher, notices reach the recording service, web addresses reach the
recording browser through GIO, a GTK window's text is read over AT-SPI, and the engine (through
the terminal program) follows the scripted daemon through the day."""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from day import Day  # noqa: E402
from desktop_session import (Daemon, Session, WATCHER, accessible_text, bus_pid, call,  # noqa: E402
                             eventually, name_owner)
from gi.repository import GLib  # noqa: E402

GTK_WINDOW = """
import gi, sys
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Harness window")
window.add(Gtk.Label(label=sys.argv[1]))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class Engine:
    """The terminal program in its watching mode: each snapshot and notice it prints."""

    def __init__(self, session, program, socket):
        env = dict(session.env, VEVODIVO_SOCKET=socket)
        self.out = session.path("status.out")
        self.err = session.path("status.err")
        with open(self.out, "w") as out, open(self.err, "w") as err:
            self.process = session.start("rurored-status", [program, "--watch"], env=env,
                                         stdout=out, stderr=err)

    def snapshot(self):
        with open(self.out, encoding="utf-8") as f:
            lines = [line for line in f if line.startswith("status-changed ") and line.endswith("\n")]
        return json.loads(lines[-1].split(" ", 1)[1]) if lines else None

    def notices(self):
        with open(self.err, encoding="utf-8") as f:
            return [line[len("notice: "):].rstrip("\n") for line in f if line.startswith("notice: ")]

    def wait(self, check, what, timeout=20, poke=None):
        def ready():
            snapshot = self.snapshot()
            if snapshot and check(snapshot):
                return snapshot
            if poke:
                poke()
            return None
        try:
            return eventually(ready, timeout, what, interval=0.25)
        except AssertionError as failure:
            snapshot = self.snapshot() or {}
            raise AssertionError("%s; last snapshot: state %s, device %s, conflict %s" % (
                failure, snapshot.get("state"), snapshot.get("device"), snapshot.get("conflict")))


def main():
    root, testd, status_program = sys.argv[1:4]
    day = Day(root)
    with Session("harness") as session:
        session.start_desktop()

        print("the tray host owns the watcher")
        owner_pid = bus_pid(name_owner(WATCHER))
        panel = [p for n, p in session.processes if n == "panel"][0]
        assert owner_pid == panel.pid or owner_pid in _children(panel.pid), owner_pid
        (registered,) = call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                             "Get", GLib.Variant("(ss)", (WATCHER, "IsStatusNotifierHostRegistered")),
                             "(v)")
        assert registered is True

        print("notices are recorded")
        call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
             "org.freedesktop.Notifications", "Notify",
             GLib.Variant("(susssasa{sv}i)", ("harness", 0, "", "Title", "Body", [], {}, -1)),
             "(u)")
        eventually(lambda: {"summary": "Title", "body": "Body"} in session.notices(), 5,
                   "the notice")

        print("the default browser is the recorder")
        url = "https://example.vevodivo.net/path?q=1"
        subprocess.run(["gio", "open", url], env=session.env, check=True, timeout=20)
        eventually(lambda: url in session.opened(), 10, "the recorded address")

        print("a window's text is read over AT-SPI")
        window = session.start("gtk-window", [sys.executable, "-c", GTK_WINDOW, "Harness label"])
        eventually(lambda: "Harness label" in accessible_text([window.pid]), 20, "the label")
        session.stop(window)

        print("the engine follows the daemon through the day")
        daemon = Daemon(session, testd, day.needs_login())
        daemon.start()
        engine = Engine(session, status_program, daemon.socket)
        engine.wait(lambda s: s["state"] == "needs-login", "needs-login")

        daemon.apply(day.connected(expires_in_hours=13 * 24 + 12))
        engine.wait(lambda s: s["state"] == "connected" and s["device"]["keyExpiryDays"] == 14,
                    "connected, expiring in 14 days")
        eventually(lambda: any("expires in 14 days" in n for n in engine.notices()), 10,
                   "the notice 14 days ahead")

        print("a conflicting client")
        conflicting = session.start_named("tailscaled")
        engine.wait(lambda s: s["conflict"] == "tailscaled", "the conflict", timeout=40,
                    poke=daemon.poke)
        eventually(lambda: any(r["method"] == "PATCH" and '"WantRunning":false' in
                               r["body"].replace(" ", "") for r in daemon.requests()), 10,
                   "the connection switched off")
        session.stop(conflicting)
        daemon.apply(day.connected(expires_in_hours=2 * 24 + 12))
        engine.wait(lambda s: s["conflict"] is None and s["device"]["keyExpiryDays"] == 3,
                    "no conflict, expiring in 3 days", timeout=40, poke=daemon.poke)
        eventually(lambda: any("expires in 3 days" in n for n in engine.notices()), 10,
                   "the notice 3 days ahead")

        daemon.apply(day.connected(expires_in_hours=12))
        engine.wait(lambda s: s["device"]["keyExpiryDays"] == 1, "expiring within a day")
        eventually(lambda: any("expires tomorrow" in n for n in engine.notices()), 10,
                   "the last day's notice")
        expiry_notices = [n.split(":")[0] for n in engine.notices() if "sign-in expires" in n]
        assert expiry_notices == ["Vevodivo Networking sign-in expires in 14 days",
                                  "Vevodivo Networking sign-in expires in 3 days",
                                  "Vevodivo Networking sign-in expires tomorrow"], expiry_notices

        daemon.apply(day.stopped())
        engine.wait(lambda s: s["state"] == "disconnected", "disconnected")

        print("the daemon stopped and started again")
        daemon.stop()
        engine.wait(lambda s: s["state"] == "unavailable" and not s["reachable"], "unavailable")
        daemon.start()
        engine.wait(lambda s: s["state"] == "disconnected" and s["reachable"], "back",
                    timeout=40)
        assert any(r["target"].startswith("/localapi/v0/watch-ipn-bus") for r in daemon.requests())
        print("ok")
    return 0


def _children(pid):
    from desktop_session import descendants
    return descendants(pid)


if __name__ == "__main__":
    started = time.monotonic()
    try:
        status = main()
    finally:
        print("%.1f s" % (time.monotonic() - started))
    sys.exit(status)
