"""How much memory the whole program takes for a status answer far larger than any real one, a
Version of 100 MiB, on a desktop of the test's own: run as
  app_memory_test.py SOURCE_ROOT TESTD PROGRAM --sanitize=LIST [--shown]

The program starts hidden with its tray (or, with --shown, with its window showing the Status tab);
once it shows the daemon's usual state, the daemon's answer grows the huge text and is read twice,
as the refresh loop reads it again and again. The program's peak resident size, all it held before
included, may be at most three times the text hidden and four times shown; afterwards the text is
held once. Shown, the page follows the huge state and the usual one after it, and the peak counts
all the program held before but the pages of library files it had mapped (some 120 MiB that
WebKit's libraries bring, shared with every process that maps them; the peak with them is
printed). The page's web process is not counted; its figures are printed. A sanitized build
shadows its memory: the test is skipped."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from day import NETWORK, Day  # noqa: E402
from desktop_session import Daemon, Session, accessible_text, descendants, eventually  # noqa: E402

SKIPPED = 77
HUGE = 100 << 20
# The peak: two copies of the text (the snapshot kept from the refresh before and the answer, which
# its decoded record takes over, or the new snapshot and its text) and what the program held
# before (some 30 MiB); a third copy passes it. Shown, the page's fetch of the text may take more.
MOST_PEAK = 3 * HUGE
MOST_PEAK_SHOWN = 4 * HUGE
# What stays once the huge text has been shown: the stored snapshot's copy and a little.
MOST_KEPT = 3 * HUGE // 2


def status_kib(pid, field):
    """A field of /proc/PID/status in KiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for process %d" % (field, pid))


def settled_rss(pid, program, timeout=120.0):
    """The resident size once it stays within 1 MiB for two seconds."""
    end = time.monotonic() + timeout
    last = None
    while True:
        assert program.poll() is None, "the program ended (status %s)" % program.returncode
        rss = status_kib(pid, "VmRSS")
        if last is not None and abs(rss - last) < 1024:
            return rss
        assert time.monotonic() < end, "the resident size did not settle"
        last = rss
        time.sleep(2)


def status_calls(daemon):
    """How many status calls the daemon has answered; None while it is too busy to say."""
    try:
        return sum(1 for r in daemon.requests() if r["target"].startswith("/localapi/v0/status"))
    except AssertionError:
        return None


def answered(daemon, after):
    """Waits until the daemon has answered more status calls than `after`; answers how many."""
    return eventually(lambda: (status_calls(daemon) or 0) > after and status_calls(daemon), 180,
                      "a status call")


def web_process(program):
    """The page's web process below the program; None while there is none."""
    for child in descendants(program.pid):
        try:
            with open("/proc/%d/comm" % child) as f:
                if f.read().strip() == "WebKitWebProces":
                    return child
        except OSError:
            pass
    return None


def page_shows(session, program, *texts, timeout=120):
    state = {"text": ""}

    def ready():
        state["text"] = accessible_text([program.pid] + descendants(program.pid), env=session.env)
        return all(text in state["text"] for text in texts)
    try:
        eventually(ready, timeout, "page texts %r" % (texts,), interval=1)
    except AssertionError as failure:
        raise AssertionError("%s\nthe page:\n%s" % (failure, state["text"][:3000]))


def clear_peak(pid):
    """The peak starts again from what the process holds now."""
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def walk(session, day, testd, program_path, shown):
    if shown:
        session.start_desktop()
    else:
        session.start_display()
        session.start_tray_host()
    daemon = Daemon(session, testd, day.connected())
    daemon.start()
    env = dict(session.env, VEVODIVO_SOCKET=daemon.socket)
    program = session.start("program", [program_path] + ([] if shown else ["--hidden"]), env=env)
    item = session.tray_item(pid=program.pid)
    eventually(lambda: "Ruroreded (off)" in item.lines(), 30,
               "the tray showing the daemon's state")
    web = None
    if shown:
        page_shows(session, program, "Ruroreded", "Network: " + NETWORK)
        web = web_process(program)
        assert web is not None, "no web process"
        web_before = settled_rss(web, program)
    before = settled_rss(program.pid, program)
    files = status_kib(program.pid, "RssFile") if shown else 0

    # Shown, the huge state is one the page tells from the usual one.
    huge = day.stopped() if shown else day.connected()
    huge["status"]["Version"] = "v" * HUGE
    calls = status_calls(daemon) or 0
    clear_peak(program.pid)
    if web is not None:
        clear_peak(web)
    daemon.apply(huge)
    calls = answered(daemon, calls)
    settled_rss(program.pid, program)
    # Read again, as every round of the refresh loop reads it: now the earlier one is stored.
    daemon.poke()
    answered(daemon, calls)
    if shown:
        page_shows(session, program, "Disconnected")
    after = settled_rss(program.pid, program)
    peak = status_kib(program.pid, "VmHWM")

    growth, kept = (peak - before) << 10, (after - before) << 10
    print("resident before %d MiB (%d MiB of library files); peak %d MiB, %.2f times the text "
          "over before; after %d MiB, %.2f times the text" % (
              before >> 10, files >> 10, peak >> 10, growth / HUGE, after >> 10, kept / HUGE),
          flush=True)
    if web is not None:
        web_after = settled_rss(web, program)
        print("web process: before %d MiB; peak %d MiB; after %d MiB" % (
            web_before >> 10, status_kib(web, "VmHWM") >> 10, web_after >> 10), flush=True)
    most = MOST_PEAK_SHOWN if shown else MOST_PEAK
    assert (peak - files) << 10 <= most, "a peak of %d MiB, %d MiB of them library files" % (
        peak >> 10, files >> 10)
    assert kept <= MOST_KEPT, "%d MiB more stay held" % (kept >> 20)
    if shown:
        assert "Disconnected (off)" in item.lines(), item.lines()
        # A usual answer after the huge one still reaches the page.
        daemon.apply(day.connected())
        eventually(lambda: "Ruroreded (off)" in item.lines(), 60, "the tray following the daemon")
        page_shows(session, program, "Ruroreded", "Network: " + NETWORK)
    else:
        assert "Ruroreded (off)" in item.lines(), item.lines()
    assert program.poll() is None, session.log("program")[-3000:]


def main():
    root, testd, program, sanitize = sys.argv[1:5]
    shown = sys.argv[5:] == ["--shown"]
    if sanitize != "--sanitize=":
        print("skipped: memory is shadowed under sanitizers")
        return SKIPPED
    with Session("app-memory") as session:
        walk(session, Day(root), os.path.abspath(testd), os.path.abspath(program), shown)
    return 0


if __name__ == "__main__":
    sys.exit(main())
