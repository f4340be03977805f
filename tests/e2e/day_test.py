"""The installed program through a day, on a desktop of the test's own: run as
  day_test.py SOURCE_ROOT TESTD (--deb DIR | --program PATH)

With --deb the program and its files come from the one .deb in DIR, unpacked with dpkg-deb -x, so
a file the package lacks fails the test. At each step the tray menu (read over dbusmenu from the
item the xfce4 panel's watcher lists), the notices and the page (read over AT-SPI) show the
daemon's state; Quit ends the program with status 0 and sends the daemon nothing."""

import argparse
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from day import EXIT_NODE_NAME, NETWORK, Day  # noqa: E402
from desktop_session import Daemon, Session, accessible_text, descendants, eventually  # noqa: E402

ELLIPSIS = "\u2026"
DASH = "\u2014"
SIGN_IN = "Sign in with Vevodivo SSO" + ELLIPSIS
QUIT = "Quit Vevodivo Rurored"
CONFLICT = "tailscaled is running: quit it to connect (off)"
REFUSED = "Could not start sign-in"
NOT_RUNNING = ["Vevodivo Networking service not running (off)",
               "Install or start the Vevodivo Networking service, (off)",
               "then this menu updates by itself. (off)"]


def reauth(days):
    return "Sign-in expires %s %s Re-authenticate%s" % (
        "in 1 day" if days == 1 else "in %d days" % days, DASH, ELLIPSIS)


class Program:
    """The running program: its tray item, its page and its notices."""

    def __init__(self, session, path, socket, share):
        self.session = session
        env = dict(session.env, VEVODIVO_SOCKET=socket)
        if share:
            env["XDG_DATA_DIRS"] = share + ":" + env.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share")
            env["PATH"] = os.path.dirname(path) + ":" + env["PATH"]
        self.process = session.start("program", [path], env=env)
        self.item = session.tray_item(pid=self.process.pid)

    def menu(self, *expected, poke=None, timeout=20):
        """Waits until the tray menu holds every expected line; answers the lines."""
        state = {"lines": []}

        def ready():
            try:
                state["lines"] = self.item.lines()
            except Exception as failure:  # the menu being replaced as it is read
                state["lines"] = ["(%s)" % failure]
            if all(line in state["lines"] for line in expected):
                return state["lines"]
            if poke:
                poke()
            return None
        try:
            return eventually(ready, timeout, "tray lines %r" % (expected,), interval=0.2)
        except AssertionError as failure:
            raise AssertionError("%s\nthe menu:\n  %s" % (failure, "\n  ".join(state["lines"])))

    def lacks(self, line):
        return line not in self.item.lines()

    def page(self, *texts, timeout=20):
        """Waits until the page, read as a screen reader reads it, holds every text."""
        state = {"text": ""}

        def ready():
            pids = [self.process.pid] + descendants(self.process.pid)
            state["text"] = accessible_text(pids, env=self.session.env)
            return all(text in state["text"] for text in texts)
        try:
            eventually(ready, timeout, "page texts %r" % (texts,), interval=0.5)
        except AssertionError as failure:
            raise AssertionError("%s\nthe page:\n%s" % (failure, state["text"][:3000]))

    def notice(self, summary, timeout=20):
        return eventually(lambda: [n for n in self.session.notices() if n["summary"] == summary],
                          timeout, "the notice %r (have %r)" % (summary, self.session.notices()))


def unpack(session, deb_dir):
    debs = glob.glob(os.path.join(deb_dir, "*.deb"))
    assert len(debs) == 1, "want one .deb in %s, have %r" % (deb_dir, debs)
    root = session.path("installed")
    subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True)
    return os.path.join(root, "usr/bin/vevodivo-rurored"), os.path.join(root, "usr/share")


def mutating(requests):
    return [r for r in requests if r["method"] != "GET"]


def stock_client_elsewhere():
    return subprocess.run(["pgrep", "-x", "tailscaled"], capture_output=True).returncode == 0


def sign_in_from_tray(program, daemon, login_url, patience=120):
    """Chooses Sign in from the tray until the sign-in page opens in the browser. The program
    rightly refuses while a process named like the stock client runs anywhere on the machine, and
    a test run beside this one starts such a stand-in for a while: a refusal that names it is
    waited out and the item chosen again. Any other refusal fails."""
    session = program.session
    end = time.monotonic() + patience

    def refusals():
        return [n for n in session.notices() if n["summary"] == REFUSED]

    def clear():
        if not stock_client_elsewhere() and program.lacks(CONFLICT):
            return True
        daemon.poke()
        return False
    while True:
        eventually(clear, max(1.0, end - time.monotonic()),
                   "no stock client running (another test's stand-in)", interval=0.5)
        refused = len(refusals())
        program.item.click(SIGN_IN)

        def outcome():
            if login_url in session.opened():
                return "opened"
            return "refused" if len(refusals()) > refused else None
        try:
            result = eventually(outcome, 20, "the sign-in page opened in the browser")
        except AssertionError as failure:
            raise AssertionError("%s\nopened: %r\nnotices: %r" % (
                failure, session.opened(), session.notices())) from None
        if result == "opened":
            return
        body = refusals()[-1]["body"]
        assert body.startswith("tailscaled is running"), "sign-in refused: %r" % body
        assert time.monotonic() < end, "sign-in refused for %d s: %r" % (patience, body)


def walk(session, day, testd, program_path, share):
    session.start_desktop()
    daemon = Daemon(session, testd, day.needs_login())
    daemon.start()

    step("start: signed out")
    program = Program(session, program_path, daemon.socket, share)
    program.menu("Needs sign-in (off)", SIGN_IN, QUIT)
    program.page("Needs sign-in", "Sign in with your Vevodivo account to join your network.")

    step("sign-in through the default browser")
    sign_in_from_tray(program, daemon, day.login_url)
    assert any(r["target"] == "/localapi/v0/login-interactive" for r in daemon.requests())
    daemon.apply(day.connected(expires_in_hours=13 * 24 + 12))
    daemon.finish_sign_in()
    program.menu("Ruroreded (off)", "Network: %s (off)" % NETWORK, reauth(14), "Disconnect")
    program.notice("Signed in to Vevodivo Networking")
    program.notice("Vevodivo Networking sign-in expires in 14 days")
    program.page("Ruroreded", "Network: " + NETWORK, "Disconnect")

    step("an exit node chosen from the tray")
    program.item.click(EXIT_NODE_NAME)
    eventually(lambda: [r for r in daemon.requests() if r["method"] == "PATCH" and
                        '"ExitNodeID":"nrRquLvpGv3CNTRL"' in r["body"].replace(" ", "")], 20,
               "the exit node sent to the daemon")
    program.menu("  [x] " + EXIT_NODE_NAME, "  [ ] None", poke=daemon.poke)

    step("a conflicting client started and stopped")
    conflicting = session.start_named("tailscaled")
    # The probe keeps its answer for a while; each announcement makes the engine look again.
    program.menu(CONFLICT, poke=daemon.poke, timeout=45)
    program.notice("Vevodivo Networking disconnected")
    program.page("tailscaled is running")
    session.stop(conflicting)
    daemon.apply(day.connected(expires_in_hours=2 * 24 + 12))
    program.menu("Ruroreded (off)", reauth(3), poke=daemon.poke, timeout=45)

    def conflict_gone():
        if program.lacks(CONFLICT):
            return True
        daemon.poke()
        return False
    eventually(conflict_gone, 45, "the conflict gone", interval=0.5)
    program.notice("Vevodivo Networking sign-in expires in 3 days")

    step("the last day of the sign-in")
    daemon.apply(day.connected(expires_in_hours=12))
    program.menu(reauth(1))
    program.notice("Vevodivo Networking sign-in expires tomorrow")
    program.page("Sign-in expires")
    expiry = [n["summary"] for n in session.notices() if "sign-in expires" in n["summary"]]
    assert expiry == ["Vevodivo Networking sign-in expires in 14 days",
                      "Vevodivo Networking sign-in expires in 3 days",
                      "Vevodivo Networking sign-in expires tomorrow"], expiry

    step("disconnect from the tray")
    program.item.click("Disconnect")
    eventually(lambda: [r for r in mutating(daemon.requests()) if
                        '"WantRunning":false' in r["body"].replace(" ", "")], 20,
               "the connection switched off")
    daemon.apply(day.stopped())
    program.menu("Disconnected (off)", "Rurored")
    program.page("Disconnected")

    step("the daemon stopped and started again")
    daemon.stop()
    lines = program.menu(*NOT_RUNNING)
    assert lines[:3] == NOT_RUNNING, lines
    program.page("Service not running", "The Vevodivo Networking service is not running.",
                 daemon.socket)
    daemon.start()
    program.menu("Disconnected (off)", "Rurored", timeout=40)
    program.page("Disconnected")

    step("quit")
    # Whatever the program still reads, it changes nothing once Quit is chosen.
    before = len(daemon.requests())
    program.item.click(QUIT, ends=True)
    status = program.process.wait(15)
    assert status == 0, "the program ended with %s" % status
    after = daemon.requests()[before:]
    assert not mutating(after), "requests after Quit: %r" % mutating(after)
    time.sleep(0.5)
    assert len(daemon.requests()) == before + len(after), "a request after the program ended"


def step(text):
    print("--", text, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("testd")
    parser.add_argument("--deb")
    parser.add_argument("--program")
    args = parser.parse_args()
    day = Day(args.root)
    started = time.monotonic()
    with Session("day") as session:
        try:
            if args.deb:
                program, share = unpack(session, args.deb)
            else:
                program, share = args.program, None
            walk(session, day, args.testd, program, share)
        except BaseException:
            for name in ("program", "testd", "panel", "notifications"):
                print("---- %s's output:\n%s" % (name, session.log(name)[-4000:]), file=sys.stderr)
            raise
        finally:
            print("%.1f s" % (time.monotonic() - started))
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
