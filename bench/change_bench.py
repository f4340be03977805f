"""What one change of the daemon's state costs the running program, on a desktop of the bench's
own (not a test). Run from the project's root, after building the targets vevodivo-rurored, testd
and rurored-status:
  /usr/bin/python3 bench/change_bench.py build [CHANGES]
It starts its own session bus, X server (Xvfb), window manager (openbox) and tray host
(xfce4-panel), and the scripted daemon with the demo's "connected" network grown to 1,000 and to
10,000 other devices, a fifth of them exit nodes. Once a second the daemon's state changes: a
different hundredth of the devices goes offline or comes back, which changes the page's lists and
the tray menu's peer and exit-node items.

For each size, with the window shown (on the Status tab) and with a --hidden start, prints the
CPU time per change (median of CHANGES changes, default 15, after 25 changes to settle: the web
process's JavaScript compiler and collector do most of their catching up over the first twenty
changes, once; the state after is what a user lives with) of the main thread, of the whole
program's process and of its WebKit processes, beside the CPU time of one engine refresh of the
same status (rurored-status, measured in the same run) as a ratio; goals: main thread at most
16 ms at 10,000 devices and 3 ms at 1,000, the process at most 60 ms at
10,000, WebKit at most 80 ms at 10,000."""

import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop_session import descendants  # noqa: E402
import window_bench  # noqa: E402
from window_bench import bench_desktop, bench_main, snapshot_of, with_peers  # noqa: E402

SIZES = (1000, 10000)
EXIT_NODE_EVERY = 5  # a fifth of the devices may be chosen as exit node
FLIP_EVERY = 100  # each change turns a hundredth of the devices over
# Changes let pass before measuring: the page's JavaScript is compiled further and its heap
# grown over about the first twenty, each a second apart, which costs a few changes hundreds of ms.
WARM_UP = 25
# Goals per change, in ms: (main thread, process, WebKit) by size; None where there is none.
GOALS = {1000: (3, None, None), 10000: (16, 60, 80)}
HZ = os.sysconf("SC_CLK_TCK")


def process_cpu_ms(pid):
    """utime + stime of the whole process (threads that ended included), in ms; 0 once gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return 1000.0 * (int(fields[11]) + int(fields[12])) / HZ


def thread_cpu_ms(pid, tid):
    """The time one thread has run on a CPU, in ms, from the scheduler's own count (ns)."""
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as f:
            return int(f.read().split()[0]) / 1e6
    except OSError:
        return 0.0


class Sample:
    def __init__(self, pid):
        self.web = {child: process_cpu_ms(child) for child in descendants(pid)}
        self.main = thread_cpu_ms(pid, pid)
        self.process = process_cpu_ms(pid)

    def since(self, earlier):
        # A WebKit process that started in between counts from nothing; one that ended is lost,
        # which the bench notes.
        web = sum(ms - earlier.web.get(child, 0.0) for child, ms in self.web.items())
        return self.main - earlier.main, self.process - earlier.process, web


class Changes:
    """The daemon's state, turned over once per call of next()."""

    def __init__(self, daemon, scenario):
        self.daemon, self.base, self.count = daemon, scenario, 0

    def next(self):
        self.count += 1
        scenario = json.loads(json.dumps(self.base))
        for n, peer in enumerate(scenario["status"]["Peer"].values()):
            if n % FLIP_EVERY == self.count % FLIP_EVERY:
                peer["Online"] = not peer["Online"]
        self.daemon.write(scenario)
        self.daemon.poke()


def grown(connected, peers):
    scenario = with_peers(connected, peers)
    for n, peer in enumerate(scenario["status"]["Peer"].values()):
        peer["ExitNodeOption"] = n % EXIT_NODE_EVERY == 0
    return scenario


def engine_refresh_ms(status_program, env, rounds=5):
    """CPU time of rurored-status (one refresh and its snapshot's text, and the process's own
    start), median of `rounds`."""
    times = []
    for _ in range(rounds):
        process = subprocess.Popen([status_program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(process.pid, 0)
        process.returncode = 0
        times.append(1000.0 * (usage.ru_utime + usage.ru_stime))
    return statistics.median(times)


def goal_text(value, goal):
    return "" if goal is None else ("goal <= %d ms%s" % (goal, "" if value <= goal else " MISSED"))


class Bench(window_bench.Bench):
    def __init__(self, session, build, env, daemon):
        super().__init__(session, build, env)
        self.daemon = daemon

    def start(self, hidden):
        process = self.session.start("app", [self.app] + (["--hidden"] if hidden else []),
                                     env=self.env)
        if hidden:
            self.session.tray_item(pid=process.pid, timeout=60)
        else:
            self.frames.settle(process.pid, timeout_ms=120000)
        return process

    def measure(self, changes, hidden, rounds):
        process = self.start(hidden)
        per_change = []
        try:
            for n in range(WARM_UP + rounds):
                before = Sample(process.pid)
                changes.next()
                time.sleep(1.0)
                if n >= WARM_UP:
                    per_change.append(Sample(process.pid).since(before))
        finally:
            self.stop(process)
        return [statistics.median(column) for column in zip(*per_change)]

    def run(self, connected, peers, rounds):
        scenario = grown(connected, peers)
        self.daemon.apply(scenario)
        snapshot_of(self.status, self.env, peers)
        refresh = engine_refresh_ms(self.status, self.env)
        print("%d other devices, one engine refresh (rurored-status, process start included): "
              "%.1f ms CPU" % (peers, refresh), flush=True)
        goals = GOALS[peers]
        for hidden in (False, True):
            main, whole, web = self.measure(Changes(self.daemon, scenario), hidden, rounds)
            print("  window %s, CPU per change (median of %d, after %d to settle):" %
                  ("hidden (--hidden start)" if hidden else "shown (Status tab)", rounds, WARM_UP))
            for name, value, goal in (("main thread", main, goals[0]),
                                      ("the program's process", whole, goals[1]),
                                      ("its WebKit processes", web, goals[2])):
                if hidden and name.startswith("its WebKit"):
                    continue
                print("    %-24s %8.1f ms   ratio to one refresh %5.2f   %s" %
                      (name, value, value / refresh, goal_text(value, goal)), flush=True)


def run(build, rounds):
    with bench_desktop(build, "change-bench") as (session, daemon, env, connected):
        bench = Bench(session, build, env, daemon)
        for peers in SIZES:
            bench.run(connected, peers, rounds)
    return 0


def main():
    return bench_main(__doc__, run, 15)


if __name__ == "__main__":
    sys.exit(main())
