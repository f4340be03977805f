"""The page's web process ended once the window has been hidden a while, on a desktop of the test's
own: run as
  page_release_test.py SOURCE_ROOT TESTD PAGE_TEST_APP

The program (the test program, which shortens the delay to RELEASE_MS) shows its page, is closed
and its WebKit processes end, the network process with the page's, and WebKit's code no longer
stays resident in the program; the daemon changes meanwhile; the tray's About brings the window
back with a new page on the About tab that shows the current state. Without a GPU, the program's
own process maps no graphics driver with either page, while each web process maps its own. Neither
page reports a problem (an error, a warning, an unhandled rejection, a policy violation), and GLib
reports no critical."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from day import NETWORK, Day  # noqa: E402
from desktop_session import Daemon, Session, accessible_text, descendants, eventually  # noqa: E402

RELEASE_MS = 8000  # long enough for the tray to show the window again within it under load
TITLE = "^Vevodivo Rurored$"
# /proc/PID/comm keeps 15 bytes of a name.
WEB_PROCESS = "WebKitWebProces"
WEBKIT_PROCESSES = (WEB_PROCESS, "WebKitNetworkPr")
WEBKIT_LIBRARY = "libwebkit2gtk-4.1.so"


def web_processes(pid, names=(WEB_PROCESS,)):
    """The process ids of the pages' web processes (or the WebKit processes `names`) below
    `pid`."""
    found = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as f:
                if f.read().strip() in names:
                    found.append(child)
        except OSError:
            pass
    return found


def webkit_resident_kib(pid):
    """How much of WebKit's library the process `pid` has in memory (Rss of its mappings)."""
    total, inside = 0, False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            words = line.split()
            if "-" in words[0] and not words[0].endswith(":"):
                inside = len(words) > 5 and WEBKIT_LIBRARY in words[5]
            elif inside and words[0] == "Rss:":
                total += int(words[1])
    return total


def mapped_files(pid):
    """The names of the files the process `pid` maps."""
    with open("/proc/%d/maps" % pid) as f:
        return {line.split()[-1].rsplit("/", 1)[-1] for line in f if "/" in line}


def check_graphics_drivers(pid):
    """Without a GPU render node, WebKit could open only Mesa's software renderer in the program's
    own process, and with it LLVM, to learn what its pages never use: none is mapped there. The
    web process keeps its EGL driver. (The desktop's panel, a GTK program started before, has told
    GTK's later programs its GL visuals, so GTK itself opens no GL to learn them.)"""
    if os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri")):
        print("skip the graphics drivers: a GPU render node leaves them to WebKit", flush=True)
        return
    drivers = sorted(name for name in mapped_files(pid)
                     if name.startswith(("libEGL_", "libGLX_mesa", "libLLVM", "swrast_dri")))
    assert drivers == [], "the program's own process maps %s" % drivers
    for web in web_processes(pid):
        assert any(name.startswith("libEGL_") for name in mapped_files(web)), \
            "the web process maps no EGL driver"


def visible_windows(env):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                          capture_output=True, text=True, env=env).stdout.split()


def page(session, process, *texts, timeout=30):
    state = {"text": ""}

    def ready():
        pids = [process.pid] + descendants(process.pid)
        state["text"] = accessible_text(pids, env=session.env)
        return all(text in state["text"] for text in texts)
    try:
        eventually(ready, timeout, "page texts %r" % (texts,), interval=0.5)
    except AssertionError as failure:
        raise AssertionError("%s\nthe page:\n%s" % (failure, state["text"][:3000]))


def walk(session, day, testd, page_test_app):
    session.start_desktop()
    daemon = Daemon(session, testd, day.connected())
    daemon.start()
    probe = session.path("probe.js")
    with open(probe, "w") as f:
        f.write("return document.title;\n")
    env = dict(session.env, VEVODIVO_SOCKET=daemon.socket,
               RURORED_TEST_PAGE_RELEASE_MS=str(RELEASE_MS))
    program = session.start("program", [page_test_app, probe], env=env)
    item = session.tray_item(pid=program.pid)

    step("shown: the page in a web process of its own")
    eventually(lambda: "test-script:" in session.log("program"), 60, "the page's first load")
    page(session, program, "Ruroreded", "Network: " + NETWORK)
    assert web_processes(program.pid), "no web process"
    check_graphics_drivers(program.pid)
    shown_kib = webkit_resident_kib(program.pid)

    step("closed: the window stays, the WebKit processes end after the delay")
    windows = eventually(lambda: visible_windows(env), 15, "the window")
    subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], env=env)
    closed_at = time.monotonic()  # no later than the hide, so the delay is never overstated
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=env)
    eventually(lambda: visible_windows(env) == [], 10, "the window hidden")
    # Meanwhile the daemon changes; nothing reaches a page, none is running.
    daemon.apply(day.stopped())
    eventually(lambda: "Disconnected (off)" in item.lines(), 20, "the tray following the daemon")
    eventually(lambda: not web_processes(program.pid, WEBKIT_PROCESSES), 30,
               "the WebKit processes ended")
    took = time.monotonic() - closed_at
    assert took >= RELEASE_MS / 1000, "ended %.1f s after the close, before the delay" % took
    assert program.poll() is None, "the program ended with the page"
    assert "web process ended; reloading" not in session.log("program"), session.log("program")
    # Its relocated pages stay; its code, read back from the file when used, goes.
    released_kib = webkit_resident_kib(program.pid)
    assert released_kib < shown_kib / 2, "WebKit's code stays resident: %d KiB, shown %d KiB" % (
        released_kib, shown_kib)

    step("About from the tray: a new page on the About tab with the current state")
    item.click("About Vevodivo Rurored")
    eventually(lambda: len(visible_windows(env)) == 1, 15, "the window shown again")
    page(session, program, "Disconnected", "Menu-bar client for Vevodivo Networking")
    assert web_processes(program.pid), "no web process"
    assert session.log("program").count("test-script:") == 1, "the test script ran again"
    check_graphics_drivers(program.pid)

    step("shown again before the delay: the page lives on")
    windows = visible_windows(env)
    subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], env=env)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=env)
    eventually(lambda: visible_windows(env) == [], 10, "the window hidden")
    web = web_processes(program.pid)
    item.click("Open Vevodivo Rurored")
    eventually(lambda: len(visible_windows(env)) == 1, 15, "the window shown again")
    time.sleep(RELEASE_MS / 1000 + 1)
    still = web_processes(program.pid)
    assert web and still == web, "the shown window's web process changed: %r, %r" % (web, still)

    session.stop(program)
    complaints = [line for line in session.log("program").splitlines()
                  if line.startswith("page-problem:") or "-CRITICAL **" in line or
                  "GLib-GObject-WARNING **" in line]
    assert complaints == [], "the program's output:\n" + "\n".join(complaints)


def step(text):
    print("--", text, flush=True)


def main():
    root, testd, page_test_app = sys.argv[1:4]
    day = Day(root)
    with Session("page-release") as session:
        walk(session, day, os.path.abspath(testd), os.path.abspath(page_test_app))
    print("page release: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
