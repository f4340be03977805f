"""Whole-program figures on a desktop of the bench's own (not a test), which starts its own session
bus: run from the build folder's parent as
  /usr/bin/python3 bench/desktop_bench.py build/app/vevodivo-rurored build/tests/testd [ROUNDS]

Prints, each with its ratio against its budget:
- start with --hidden until the tray item is registered with the host's watcher;
- a daemon notification written on the stream until the tray menu's LayoutUpdated signal, less
  the engine's 250 ms wait (budget 20 ms);
- the same notification until the page, read over AT-SPI, shows the change (budget 250 + 20 ms;
  the page is read in a fresh process each time, so this is an upper bound);
- the whole program's memory (PSS of every process) after ROUNDS rounds of the day beside right
  after start (budget: 5 % growth)."""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
from day import Day  # noqa: E402
from desktop_session import (DBUSMENU, Daemon, Session, accessible_text, descendants,  # noqa: E402
                             eventually, pss_kib, session_bus)
from gi.repository import GLib  # noqa: E402

REFRESH_WAIT_MS = 250


def layout_updated_after(item, action, timeout=5.0):
    """Milliseconds from action() until the item's menu sends LayoutUpdated."""
    bus = session_bus()
    context = GLib.MainContext.default()
    seen = []
    subscription = bus.signal_subscribe(item.bus_name, DBUSMENU, "LayoutUpdated",
                                        item.menu_path(), None, 0,
                                        lambda *args: seen.append(time.monotonic()))
    try:
        started = time.monotonic()
        action()
        end = started + timeout
        while not seen and time.monotonic() < end:
            context.iteration(False)
            time.sleep(0.001)
        return (seen[0] - started) * 1000 if seen else None
    finally:
        bus.signal_unsubscribe(subscription)


def page_shows_after(program, action, text, timeout=10.0):
    pids = [program.pid] + descendants(program.pid)
    started = time.monotonic()
    action()
    eventually(lambda: text in accessible_text(pids), timeout, text, interval=0.0)
    return (time.monotonic() - started) * 1000


def report(name, value, budget, unit="ms"):
    print("%-58s %9.1f %s   budget %7.1f %s   ratio %.2f" % (name, value, unit, budget, unit,
                                                             value / budget))


def main():
    program_path, testd = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    day = Day(os.path.join(HERE, ".."))
    with Session("bench") as session:
        session.start_desktop()
        daemon = Daemon(session, testd, day.connected())
        daemon.start()
        env = dict(session.env, VEVODIVO_SOCKET=daemon.socket)

        starts = []
        for _ in range(3):
            started = time.monotonic()
            hidden = session.start("hidden", [program_path, "--hidden"], env=env)
            session.tray_item(pid=hidden.pid)
            starts.append((time.monotonic() - started) * 1000)
            session.stop(hidden)
        report("start --hidden to tray registered (median of 3)", statistics.median(starts),
               1000.0)

        program = session.start("program", [program_path], env=env)
        item = session.tray_item(pid=program.pid)
        eventually(lambda: "Ruroreded (off)" in item.lines(), 20, "connected")
        time.sleep(2)
        base = pss_kib([program.pid] + descendants(program.pid))

        tray, page = [], []
        for i in range(rounds):
            stopped, connected = day.stopped(), day.connected()
            ms = layout_updated_after(item, lambda: daemon.apply(stopped))
            if ms is not None:
                tray.append(ms - REFRESH_WAIT_MS)
            eventually(lambda: "Disconnected (off)" in item.lines(), 10, "disconnected")
            if i < 5:
                page.append(page_shows_after(program, lambda: daemon.apply(connected),
                                             "Ruroreded"))
            else:
                daemon.apply(connected)
            eventually(lambda: "Ruroreded (off)" in item.lines(), 10, "connected")
        report("notification to tray LayoutUpdated, beyond 250 ms (median)",
               statistics.median(tray), 20.0)
        report("notification to page shows it (median of 5, upper bound)",
               statistics.median(page), REFRESH_WAIT_MS + 20.0)

        time.sleep(2)
        after = pss_kib([program.pid] + descendants(program.pid))
        print("PSS right after start %d KiB, after %d rounds %d KiB" % (base, rounds, after))
        report("memory growth after the rounds", 100.0 * (after - base) / base, 5.0, "%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
