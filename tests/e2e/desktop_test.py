#!/usr/bin/env python3
"""The application on a desktop of the test's own without a tray host (a session bus, an X server,
openbox, a recording notification service and browser), against the scripted daemon.
Usage: desktop_test.py APP TESTD EXIT_PROBE PAGE_TEST_APP"""
import json
import os
import signal
import subprocess
import sys
import time

APP, TESTD, EXIT_PROBE, PAGE_TEST_APP = (os.path.abspath(path) for path in sys.argv[1:5])
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from desktop_session import Daemon, Session, signal_dispositions  # noqa: E402

with open(os.path.join(HERE, "..", "..", "VERSION"), encoding="utf-8") as f:
    VERSION = f.read().strip()
TITLE = "^Vevodivo Rurored$"
NO_HOST_LINE = "tray: no StatusNotifierItem host on the session bus; using the window"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return predicate()


class App:
    """One process of the application with its output in files."""

    def __init__(self, workdir, name, args=(), env=None, cwd=None, program=APP):
        self.err_path = os.path.join(workdir, name + ".err")
        self.out_path = os.path.join(workdir, name + ".out")
        with open(self.err_path, "wb") as err, open(self.out_path, "wb") as out:
            self.process = subprocess.Popen([program.encode(), *args], stdout=out, stderr=err,
                                            env=env, cwd=cwd)

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_line(self, prefix, timeout):
        def found():
            for line in self.stderr().splitlines():
                if line.startswith(prefix):
                    return line
            return None
        return wait_until(found, timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# Enough devices that the status text is sent to the page as an edit of the one before.
PEERS = 400


def many_peers():
    peers = {}
    for n in range(PEERS):
        peers["nodekey:%064x" % n] = {
            "ID": "nProbe%05dCNTRL" % n, "HostName": "device-%04d" % n,
            "DNSName": "device-%04d.example.vevodivo.net." % n, "OS": "linux", "UserID": 1,
            "TailscaleIPs": ["100.64.%d.%d" % (n // 250, n % 250 + 1)], "Online": n % 2 == 0,
            "Active": False, "ExitNode": False, "ExitNodeOption": n % 5 == 0, "Expired": False,
            "KeyExpiry": "2027-05-13T16:00:00Z", "LastSeen": None, "Relay": "nyc", "CurAddr": ""}
    return peers


def scenario(backend_state):
    return {"status": {"Version": "1.0.0-test", "BackendState": backend_state, "AuthURL": "",
                       "TailscaleIPs": None, "Self": None, "Peer": many_peers(), "User": None}}


def notifier_line(session, prefix):
    """The first line of the notification service's record that starts with `prefix`."""
    for line in session.log("notifications").splitlines():
        if line.startswith(prefix):
            return line
    return None


def visible_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                           capture_output=True, text=True)
    return found.stdout.split()


def second_launch(workdir, env, args=(), cwd=None):
    launch = App(workdir, "second", args, env, cwd)
    try:
        code = launch.process.wait(20)
    except subprocess.TimeoutExpired:
        launch.process.kill()
        code = "hung"
    return code, launch.stderr()


def check_page(report):
    check(report.get("loadLog") == [], f"the page loads with no policy violation or console "
          f"error: {report.get('loadLog')}")
    check(report.get("href", "").startswith("rurored://localhost/"), "served from our scheme")
    root = report.get("root", "")
    check("Vevodivo Rurored" in root and "Checking the Vevodivo Networking service" not in root,
          f"the engine's status event reached the page: {report.get('root', '')[:120]!r}")
    check(report.get("version") == [200, json.dumps(VERSION)], "plugin:app|version over ipc:")
    status, text = report.get("snapshot", [0, ""])
    check(status == 200 and text == json.dumps(json.loads(text), ensure_ascii=False,
                                               separators=(",", ":")),
          f"get_snapshot answers the engine's compact text: {text[:120]!r}")
    check(report.get("statusTypes") == ["string"], "status events carry their payload as text")
    check(report.get("statusEdits", 0) > 0, "status texts came as edits of the one before")
    check(report.get("snapshotByEdit") is True,
          "a status text the page rebuilt from an edit is get_snapshot's text byte for byte")
    check(report.get("snapshotInEvent") is True,
          "a status event carried get_snapshot's text byte for byte")
    check(report.get("fallback") == [True, VERSION], "plugin:app|version over the script message")
    check(report.get("outsideGrant") ==
          [500, json.dumps("Command plugin:window|show not allowed by ACL")],
          "a shell command outside the grant is refused by the ACL")
    check(report.get("unknown") == [500, json.dumps("Command no_such_command not found")],
          "an unknown command is not found")
    check(report.get("eval") == "refused", "eval is refused by the policy")
    check(report.get("inline") == "refused", "inline script is refused by the policy")
    check(any(e.startswith("csp:") for e in report.get("finalLog", [])),
          "the refusals were reported as policy violations")
    check(report.get("popup") == "refused", "new windows are refused")
    check(report.get("after") == report.get("href"), "navigation away is refused")


def run(session):
    workdir = session.root
    children = []
    try:
        session.start_display("1280x800")
        session.start_window_manager()
        session.start_notifications()
        session.install_browser()
        daemon = Daemon(session, TESTD, scenario("NeedsLogin"))
        daemon.start()
        env = dict(session.env, NO_AT_BRIDGE="1", VEVODIVO_SOCKET=daemon.socket)

        probe = os.path.join(workdir, "probe.js")
        with open(os.path.join(HERE, "page_probe.js"), encoding="utf-8") as f, \
                open(probe, "w", encoding="utf-8") as out:
            out.write("return (async () => {\n" + f.read() + "\n})();\n")

        # A script for the page comes only from the test program's command line: the
        # application itself reads none from its environment.
        with open(APP, "rb") as f:
            shipped = f.read()
        check(b"Vevodivo Rurored" in shipped and b"RURORED_TEST_PAGE_SCRIPT" not in shipped,
              "the application takes no page script from its environment")

        # A hidden start maps no window and loads no page; without a tray host it says so.
        first = App(workdir, "first", [probe.encode(), b"--hidden"], env, program=PAGE_TEST_APP)
        children.append(first.process)
        check(first.wait_line(NO_HOST_LINE, 20) is not None, "no tray host: the line is written")
        time.sleep(1.5)
        check(visible_windows() == [], "--hidden maps no window")
        check("test-script:" not in first.stderr(), "--hidden loads no page")

        # A second launch, with arguments and a directory that are not UTF-8, hands over.
        odd_dir = os.path.join(workdir.encode(), b"dir-\xfe")
        os.mkdir(odd_dir)
        code, err = second_launch(workdir, env, [b"--x\xff", b"--hidden"], odd_dir)
        check(code == 0, f"a second launch exits 0 (got {code})")
        check(NO_HOST_LINE not in err, "a second launch runs no setup of its own")
        windows = wait_until(visible_windows, 15)
        check(len(windows) == 1, "the second launch brings the first instance's window up")
        check(first.process.poll() is None, "the first instance lives on")

        # The daemon changes state until the page reports: each change is an event to the page.
        states = ["Stopped", "NeedsLogin"]
        for turn in range(60):
            if first.wait_line("test-script:", 1):
                break
            daemon.apply(scenario(states[turn % 2]))
        line = first.wait_line("test-script:", 30)
        check(line is not None, "the page loaded and ran the probe")
        if line:
            check_page(json.loads(line[len("test-script:"):]))
        # Script run by the test counts as the user's own gesture: the link goes to the browser.
        check(wait_until(lambda: "https://example.invalid/away" in session.opened(), 10),
              "a web link the page follows goes to the URL opener")
        # A write to a closed pipe must not end the program, and what it starts gets the pipe's
        # signal at its default: an ignored signal would stay ignored in the browser.
        ignored, caught = signal_dispositions(first.process.pid)
        check(signal.SIGPIPE in caught and signal.SIGPIPE not in ignored,
              "the program catches the pipe's signal, with its window and page up")
        browser = session.browser_ignored_signals()
        check(browser != [] and all(signal.SIGPIPE not in s for s in browser),
              f"the browser starts with the pipe's signal at its default (ignored: {browser})")

        # A connected device that needs a login again: the engine's notice reaches the service.
        daemon.apply(scenario("Running"))
        time.sleep(2)
        daemon.apply(scenario("NeedsLogin"))
        notice = wait_until(lambda: notifier_line(session, "notify: "), 15)
        check(notice is not None and notice.startswith("notify: Vevodivo Networking sign-in expired|"),
              f"a notification reaches the notification service ({notice!r})")
        sender = wait_until(lambda: notifier_line(session, "notify-from: "), 5)
        check(sender == "notify-from: Vevodivo Rurored|io.vevodivo.rurored|io.vevodivo.rurored",
              f"a notification names the program's icon and desktop entry ({sender!r})")

        if windows:
            state = subprocess.run(["xprop", "-id", windows[0], "_NET_WM_STATE"],
                                   capture_output=True, text=True, env=env).stdout
            check("SKIP_TASKBAR" not in state, f"no tray host: a task-bar entry ({state.strip()})")
            subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], env=env)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=env)
            check(wait_until(lambda: visible_windows() == [], 10), "closing hides the window")
            time.sleep(0.5)
            check(first.process.poll() is None, "closing leaves the process running")
            code, _ = second_launch(workdir, env)
            check(code == 0 and len(wait_until(visible_windows, 15)) == 1,
                  "a later launch shows the hidden window again")

        first.stop()

        # Without a display the start fails with the fixed text.
        no_display = dict(env)
        no_display.pop("DISPLAY")
        code, err = second_launch(workdir, no_display)
        check(code == 1 and "error while running Vevodivo Rurored: " in err,
              f"no display: a fatal start-up error (got {code}: {err.strip()[-200:]!r})")

        # A plain start shows and focuses the window.
        shown = App(workdir, "shown", [], env)
        children.append(shown.process)
        windows = wait_until(visible_windows, 20)
        check(len(windows) == 1, "a plain start shows the window")
        if windows:
            active = wait_until(lambda: subprocess.run(
                ["xdotool", "getactivewindow"], capture_output=True, text=True,
                env=env).stdout.strip() == windows[0], 10)
            check(active, "a plain start focuses the window")
        shown.stop()

        # Exit ends the process at once with its code, although workers are busy or waiting.
        probe_process = subprocess.Popen([EXIT_PROBE], env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True)
        children.append(probe_process)
        requested = probe_process.stdout.readline().split()
        try:
            code = probe_process.wait(5)
        except subprocess.TimeoutExpired:
            code = "hung"
        ended = time.monotonic_ns()
        took = (ended - int(requested[1])) / 1e6 if len(requested) == 2 else -1
        check(code == 7, f"exit with busy workers ends the process with its code "
              f"(got {code}, {took:.0f} ms after the request)")

        # Restart replaces the process with the same program and arguments.
        restarted = subprocess.run([EXIT_PROBE, "--restart"], env=env, capture_output=True,
                                   text=True, timeout=30)
        check(restarted.returncode == 7 and restarted.stdout.startswith("restarted\n"),
              f"restart runs the program again ({restarted.returncode}: {restarted.stdout!r})")

        # A restart that cannot start the program leaves the process running as the one instance:
        # a later launch is handed over to it instead of running beside it.
        unrestarted = subprocess.Popen([EXIT_PROBE, "--restart-missing"], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
        children.append(unrestarted)
        said = unrestarted.stdout.readline()
        later = subprocess.run([EXIT_PROBE], env=env, capture_output=True, text=True, timeout=30)
        check(said.startswith("restart failed: cannot start /nonexistent/exit-probe")
              and later.returncode == 0 and later.stdout == "",
              f"a failed restart keeps the single instance ({said!r}; later launch "
              f"{later.returncode}: {later.stdout!r})")
        unrestarted.terminate()
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()


def main():
    with Session("desktop") as session:
        try:
            run(session)
        finally:
            if failures:
                for name in os.listdir(session.root):
                    if name.endswith(".err"):
                        with open(session.path(name), errors="replace") as f:
                            print(f"--- {name}\n{f.read()[-3000:]}")
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
