"""A desktop of the tests' own: a session bus, an X server, a window manager, a real tray host, a
notification service that records what it is shown, a default browser that records what it is
asked to open, and the scripted test daemon. Every desktop test and benchmark starts its desktop
here; every process started here is ended when the session closes, also when the test fails.

Needs Debian's python3-gi (GLib, Gio); page reading needs python3-pyatspi. The dbusmenu readers
are the tray tests' and the notification service is the desktop test's."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(TESTS, "tray"))
from sni_support import find, menu_tree, render  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
DBUSMENU = "com.canonical.dbusmenu"

def eventually(check, timeout=15.0, what="condition", interval=0.05):
    """The first true value of check(), or AssertionError naming `what` and the last value."""
    end = time.monotonic() + timeout
    value = None
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for %s (last: %r)" % (what, value))
        time.sleep(interval)


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(dest, path, iface, method, args=None, reply_type=None, timeout_ms=5000):
    reply = session_bus().call_sync(dest, path, iface, method, args,
                                    GLib.VariantType(reply_type) if reply_type else None,
                                    Gio.DBusCallFlags.NONE, timeout_ms, None)
    return reply.unpack() if reply is not None else None


def name_owner(name):
    try:
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetNameOwner", GLib.Variant("(s)", (name,)), "(s)")[0]
    except GLib.Error:
        return None


def read_json_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n")]
    except FileNotFoundError:
        return []


# ---- Tray -------------------------------------------------------------------------------------

def registered_items():
    """The watcher's RegisteredStatusNotifierItems: each "bus name" or "bus name/object path"."""
    try:
        (value,) = call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                        "Get", GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")),
                        "(v)")
    except GLib.Error:
        return []
    return list(value)


class TrayItem:
    """One StatusNotifierItem as the host sees it, with its com.canonical.dbusmenu menu."""

    def __init__(self, registered):
        slash = registered.find("/")
        self.bus_name = registered if slash < 0 else registered[:slash]
        self.path = "/StatusNotifierItem" if slash < 0 else registered[slash:]

    def properties(self):
        (props,) = call(self.bus_name, self.path, "org.freedesktop.DBus.Properties", "GetAll",
                        GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
        return props

    def menu_path(self):
        return self.properties()["Menu"]

    def layout(self):
        path = self.menu_path()
        _, layout = call(self.bus_name, path, DBUSMENU, "GetLayout",
                         GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return menu_tree(layout)

    def lines(self):
        return render(self.layout())

    def click(self, label, ends=False):
        """Activates the item with that label, as the host does when it is chosen. With `ends`,
        the item ends the program, which may leave before it answers."""
        item = find(self.layout(), label)
        if item is None:
            raise AssertionError("no tray item %r in %r" % (label, self.lines()))
        try:
            call(self.bus_name, self.menu_path(), DBUSMENU, "Event",
                 GLib.Variant("(isvu)", (item["id"], "clicked", GLib.Variant("i", 0),
                                         int(time.time()) & 0xFFFFFFFF)))
        except GLib.Error as failure:
            if not (ends and "NoReply" in failure.message):
                raise


# ---- The session ------------------------------------------------------------------------------

def read_line(fd, what):
    """The first line a starting server writes to `fd` (its display or its bus address)."""
    line = b""
    try:
        while not line.endswith(b"\n"):
            chunk = os.read(fd, 256)
            if not chunk:
                raise RuntimeError("%s did not start" % what)
            line += chunk
    finally:
        os.close(fd)
    return line.decode().strip()


class Session:
    """Owns a temporary home, a session bus and every process started through it. This process
    and the programs it starts use that bus: one session a process."""

    def __init__(self, name="desktop"):
        self.root = tempfile.mkdtemp(prefix="rurored-%s-" % name)
        self.processes = []  # (name, Popen), in start order
        self.env = dict(os.environ)
        home = self.path("home")
        for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                         ("XDG_DATA_HOME", "home/.local/share"), ("XDG_CACHE_HOME", "home/.cache"),
                         ("XDG_RUNTIME_DIR", "runtime")):
            self.env[key] = self.path(sub)
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self.home = home
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "NO_AT_BRIDGE", "BROWSER", "APPIMAGE"):
            self.env.pop(key, None)
        self.env["GDK_BACKEND"] = "x11"
        # The programs started here and this process itself see the same session.
        os.environ.update({k: self.env[k] for k in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                   "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")})
        self.bus = self.connection = None
        try:
            self.start_bus()
        except BaseException:
            self.close()
            raise

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self, name, argv, env=None, **kwargs):
        log = open(self.path(name + ".log"), "ab")
        kwargs.setdefault("stdout", log)
        kwargs.setdefault("stderr", log)
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, **kwargs)
        log.close()
        self.processes.append((name, process))
        return process

    def stop(self, process, timeout=5.0):
        """Ends one process started here: SIGTERM, then SIGKILL. Answers its exit status."""
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = [(n, p) for n, p in self.processes if p is not process]
        return process.returncode

    def close(self):
        # Everyone told first, then waited for, in reverse start order; the bus after them, so
        # that none sees it go while it ends.
        for _, process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        deadline = time.monotonic() + 5
        for _, process in reversed(self.processes):
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []
        if self.bus is not None:
            self.stop(self.bus)
            self.bus = None
        if os.environ.get("RURORED_KEEP_SESSION"):
            print("session kept in", self.root, file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def log(self, name):
        try:
            with open(self.path(name + ".log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    # ---- the desktop's parts ----

    def start_bus(self):
        """A session bus of the desktop's own, as dbus-run-session starts one."""
        read_end, write_end = os.pipe()
        self.bus = self.start("bus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--nosyslog", "--print-address=%d" % write_end],
                              pass_fds=(write_end,))
        self.processes.pop()  # ended on its own, after everyone else
        os.close(write_end)
        address = read_line(read_end, "the session bus")
        for key in ("DBUS_SESSION_BUS_PID", "DBUS_SESSION_BUS_WINDOWID", "DBUS_STARTER_ADDRESS",
                    "DBUS_STARTER_BUS_TYPE"):
            self.env.pop(key, None)
            os.environ.pop(key, None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        # The bus ends before this process does: that is no reason for GLib to end it. GLib keeps
        # its shared connection only while someone holds it.
        self.connection = session_bus()
        self.connection.set_exit_on_close(False)

    def start_display(self, size="1024x768"):
        read_end, write_end = os.pipe()
        self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24",
                            "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        try:
            number = read_line(read_end, "Xvfb")
        except RuntimeError as failure:
            raise RuntimeError("%s: %s" % (failure, self.log("xvfb"))) from None
        self.env["DISPLAY"] = ":" + number
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        # Services the bus starts on demand (the accessibility bus, xfconfd) need the display
        # and this session's folders.
        keys = ("DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                "XDG_RUNTIME_DIR", "GDK_BACKEND")
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "UpdateActivationEnvironment",
             GLib.Variant("(a{ss})", ({k: self.env[k] for k in keys},)))
        return self.env["DISPLAY"]

    def start_window_manager(self):
        self.start("openbox", ["openbox", "--sm-disable"])

        def managed():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                 capture_output=True, text=True, env=self.env).stdout
            return "window id" in out
        eventually(managed, 15, "the window manager")

    def start_notifications(self):
        self.start("notifications", [sys.executable,
                                     os.path.join(TESTS, "e2e", "fake_notifications.py")])
        eventually(lambda: name_owner(NOTIFICATIONS), 15, "the notification service")

    def notices(self):
        """Each notice shown so far: {"summary", "body"}."""
        notices = []
        for line in self.log("notifications").splitlines():
            if line.startswith("notify: "):
                summary, _, body = line[len("notify: "):].partition("|")
                notices.append({"summary": summary, "body": body})
        return notices

    def start_tray_host(self):
        """xfce4-panel with its default panel, whose system tray plugin is the watcher and host."""
        self.start("panel", ["xfce4-panel", "--disable-wm-check"])
        eventually(lambda: name_owner(WATCHER), 30, "the tray host's StatusNotifierWatcher")

    def enable_accessibility(self):
        """Starts the accessibility bus and tells toolkits that a screen reader listens."""
        call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)")
        call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
             GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))))

    def install_browser(self):
        """A default handler for web addresses that records each address it is given, and the
        signals it was started with ignored, found by GIO through this session's XDG folders;
        BROWSER names it too."""
        self.opened_path = self.path("opened.txt")
        self.browser_signals_path = self.path("browser-signals.txt")
        recorder = self.path("bin", "record-url")
        os.makedirs(os.path.dirname(recorder), exist_ok=True)
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status >> '%s'\n"
                    "printf '%%s\\n' \"$1\" >> '%s'\n"
                    % (self.browser_signals_path, self.opened_path))
        os.chmod(recorder, 0o755)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    "Exec=%s %%u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n"
                    "NoDisplay=true\n" % recorder)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
                    "x-scheme-handler/http=test-browser.desktop\n")
        self.env["BROWSER"] = recorder

    def opened(self):
        try:
            with open(self.opened_path) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def browser_ignored_signals(self):
        """For each start of the browser, the set of signal numbers it was started with ignored."""
        try:
            with open(self.browser_signals_path) as f:
                return [signal_set(line.split(":", 1)[1]) for line in f]
        except FileNotFoundError:
            return []

    def start_desktop(self, accessibility=True):
        self.start_display()
        self.start_window_manager()
        self.start_notifications()
        self.start_tray_host()
        if accessibility:
            self.enable_accessibility()
        self.install_browser()

    def start_named(self, name, seconds=3600):
        """A process whose name is `name` (a copy of sleep), for the engine's process probe."""
        copy = self.path("bin", name)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy(shutil.which("sleep"), copy)
        return self.start(name, [copy, str(seconds)])

    def tray_item(self, pid=None, timeout=30):
        """The registered item (of the process `pid`, when given)."""
        def item():
            for registered in registered_items():
                candidate = TrayItem(registered)
                if pid is None or bus_pid(candidate.bus_name) == pid:
                    return candidate
            return None
        return eventually(item, timeout, "a StatusNotifierItem registered with the watcher")


def signal_set(mask):
    """The signal numbers in a hexadecimal mask as /proc/PID/status gives it."""
    bits = int(mask.strip(), 16)
    return {n + 1 for n in range(64) if bits >> n & 1}


def signal_dispositions(pid):
    """The sets of signal numbers the process `pid` ignores and catches."""
    masks = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("SigIgn", "SigCgt"):
                masks[key] = signal_set(value)
    return masks["SigIgn"], masks["SigCgt"]


def bus_pid(bus_name):
    try:
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (bus_name,)), "(u)")[0]
    except GLib.Error:
        return None


# ---- The scripted daemon ----------------------------------------------------------------------

class Daemon:
    """The test daemon (`testd`) on a socket of the session, its scenario file and its record of
    requests."""

    def __init__(self, session, testd, scenario):
        self.session, self.testd = session, testd
        self.socket = session.path("derudarid.sock")
        self.scenario_path = session.path("scenario.json")
        self.requests_path = session.path("requests.jsonl")
        self.process = None
        self.earlier = []  # the requests of runs that have ended
        self.write(scenario)

    def write(self, scenario):
        partial = self.scenario_path + ".partial"
        with open(partial, "w") as f:
            json.dump(scenario, f)
        os.replace(partial, self.scenario_path)

    def start(self):
        self.process = self.session.start(
            "testd", [self.testd, "--socket", self.socket, "--scenario", self.scenario_path,
                      "--requests", self.requests_path])
        eventually(lambda: "listening on " in self.session.log("testd") or
                   self.process.poll() is not None, 10, "the test daemon")
        if self.process.poll() is not None:
            raise RuntimeError("the test daemon ended: " + self.session.log("testd"))

    def stop(self):
        """Ends it; its requests stay readable through requests()."""
        status = self.session.stop(self.process)
        self.process = None
        self.earlier += read_json_lines(self.requests_path)
        os.remove(self.requests_path)
        return status

    def apply(self, scenario):
        """Replaces the scenario; the daemon reads it and announces the state on its stream."""
        self.write(scenario)
        self.poke()

    def poke(self):
        self.process.send_signal(signal.SIGHUP)

    def finish_sign_in(self):
        """Announces a finished sign-in (LoginFinished) on the notification stream."""
        self.process.send_signal(signal.SIGUSR2)

    def requests(self):
        """Every request so far, of this run and the earlier ones: {"method", "target", "body"}."""
        if self.process is None:
            return list(self.earlier)
        before = os.stat(self.requests_path).st_ino if os.path.exists(self.requests_path) else None
        self.process.send_signal(signal.SIGUSR1)
        eventually(lambda: os.path.exists(self.requests_path) and
                   os.stat(self.requests_path).st_ino != before, 5, "the daemon's request log")
        return self.earlier + read_json_lines(self.requests_path)


# ---- The page, as a screen reader reads it ------------------------------------------------------

def print_accessible_text(pid):
    """Prints each name and text in the accessible tree of the application with process id `pid`,
    one a line. A process of its own each time, so that nothing read is an old cached value."""
    gi.require_version("Atspi", "2.0")
    import pyatspi  # noqa: E402

    def walk(node, depth):
        if node is None or depth > 60:
            return
        try:
            texts = [node.name or ""]
            try:
                texts.append(node.queryText().getText(0, -1))
            except NotImplementedError:
                pass
            for text in texts:
                text = text.strip()
                if text:
                    print(text)
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), depth + 1)
        except Exception as failure:  # a node that went away while being read
            print("atspi: %s" % failure, file=sys.stderr)

    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app, 0)
        except Exception as failure:
            print("atspi: %s" % failure, file=sys.stderr)
    return 0


def accessible_text(pids, env=None):
    """Every name and text of the applications with these process ids (a web view's page lives in
    a process of its own), as one text."""
    out = []
    for pid in pids:
        result = subprocess.run([sys.executable, os.path.abspath(__file__), "page-text", str(pid)],
                                capture_output=True, text=True, timeout=30, env=env)
        out.append(result.stdout)
    return "\n".join(out)


def pss_kib(pids):
    """The proportional set size of the processes `pids` together, in KiB; one that has ended
    counts nothing."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def descendants(pid):
    """The process ids of the children of `pid`, their children and so on."""
    found, queue = [], [pid]
    while queue:
        parent = queue.pop()
        try:
            with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        found += children
        queue += children
    return found


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "page-text":
        return print_accessible_text(int(sys.argv[2]))
    print("usage: desktop_session.py page-text PID", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
