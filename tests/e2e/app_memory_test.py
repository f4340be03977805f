"""How much memory the whole program takes for a status answer far larger than any real one, a
Version of 100 MiB, on a desktop of the test's own: run as
  app_memory_test.py SOURCE_ROOT TESTD PROGRAM --sanitize=LIST

The program starts hidden with its tray; once it shows the daemon's usual state, the daemon's
answer grows the huge text and is read twice, as the refresh loop reads it again and again. The
program's peak resident size, all it held before included, may be at most four times the text;
afterwards the text is held once. A sanitized build shadows its memory: the test is skipped."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from day import Day  # noqa: E402
from desktop_session import Daemon, Session, eventually  # noqa: E402

SKIPPED = 77
HUGE = 100 << 20
# The peak: the text kept from the refresh before, the answer and its decoded record, or the new
# snapshot and its text, and what the program held before (some 30 MiB).
MOST_PEAK = 4 * HUGE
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


def walk(session, day, testd, program_path):
    session.start_display()
    session.start_tray_host()
    daemon = Daemon(session, testd, day.connected())
    daemon.start()
    env = dict(session.env, VEVODIVO_SOCKET=daemon.socket)
    program = session.start("program", [program_path, "--hidden"], env=env)
    item = session.tray_item(pid=program.pid)
    eventually(lambda: "Ruroreded (off)" in item.lines(), 30,
               "the tray showing the daemon's state")
    before = settled_rss(program.pid, program)

    huge = day.connected()
    huge["status"]["Version"] = "v" * HUGE
    calls = status_calls(daemon) or 0
    # The peak starts again from what the program holds now.
    with open("/proc/%d/clear_refs" % program.pid, "w") as f:
        f.write("5")
    daemon.apply(huge)
    calls = answered(daemon, calls)
    settled_rss(program.pid, program)
    # Read again, as every round of the refresh loop reads it: now the earlier one is stored.
    daemon.poke()
    answered(daemon, calls)
    after = settled_rss(program.pid, program)
    peak = status_kib(program.pid, "VmHWM")

    growth, kept = (peak - before) << 10, (after - before) << 10
    print("resident before %d MiB; peak %d MiB, %.2f times the text over before; after %d MiB, "
          "%.2f times the text" % (before >> 10, peak >> 10, growth / HUGE, after >> 10,
                                   kept / HUGE), flush=True)
    assert peak << 10 <= MOST_PEAK, "a peak of %d MiB" % (peak >> 10)
    assert kept <= MOST_KEPT, "%d MiB more stay held" % (kept >> 20)
    assert "Ruroreded (off)" in item.lines(), item.lines()
    assert program.poll() is None, session.log("program")[-3000:]


def main():
    root, testd, program, sanitize = sys.argv[1:5]
    if sanitize != "--sanitize=":
        print("skipped: memory is shadowed under sanitizers")
        return SKIPPED
    with Session("app-memory") as session:
        walk(session, Day(root), os.path.abspath(testd), os.path.abspath(program))
    return 0


if __name__ == "__main__":
    sys.exit(main())
