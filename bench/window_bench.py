"""The main window's costs on a desktop of the bench's own (not a test), beside a baseline run in
the same session: bench/minimal_webview, the least WebKitGTK program that shows the same page
with the same web settings, its commands answered at once with the same snapshot. Run from the
project's root, after building the targets vevodivo-rurored, testd, rurored-status,
minimal_webview and window_frames:
  /usr/bin/python3 bench/window_bench.py build [ROUNDS]
It starts its own session bus, X server (Xvfb), window manager (openbox) and tray host
(xfce4-panel), and the scripted daemon with the demo's "connected" network.

Prints, each with its goal:
1. start to the page showing its first snapshot: from exec until the window's pixels settle on
   the page with the snapshot (read from outside by window_frames, the same way for both
   programs), median of ROUNDS (default 5) after a warm-up round; goal: at most 1.15 times the
   baseline's;
2. memory (PSS of the program and every process below it, from /proc/PID/smaps_rollup) once the
   Devices tab has shown 1,000 devices; goals: at most 1.10 times the baseline's, 150 MB;
3. memory after a start with --hidden, before any page: goal 40 MB;
4. 60 s with the window hidden: CPU time and context switches (voluntary and not, of every
   thread of every process) against what the refresh loop's once-a-minute round costs;
5. memory once the window, shown and closed, has been hidden long enough for its page to be let
   go (two minutes): goal at most 1.10 times the --hidden start's.
3 and 5 also say where that memory lies, from /proc/PID/smaps."""

import contextlib
import copy
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from day import Day  # noqa: E402
from desktop_session import Daemon, Session, descendants, eventually, pss_kib  # noqa: E402

SETTLE_MS = 1500  # the pixels unchanged this long count as settled
IDLE_SECONDS = 60
# How long the program keeps a hidden window's page, the wait after the web context's teardown
# before WebKit's code is let go once more, and a margin for both.
RELEASE_SECONDS = 120 + 10 + 5
# WebKit's libraries, whose pages another WebKit program on the machine would share with the
# ones measured. (The GL driver's are shared with the X server and the panel, the same for both.)
SHARED_LIBRARIES = ("libwebkit2gtk", "libjavascriptcoregtk")
PEERS = 1000
# Where the Devices tab's button sits in the 360x480 window, below the page's title, and the
# title itself: a click there takes the focus from the tab's search field, whose blinking caret
# would keep the pixels from settling.
DEVICES_TAB = (128, 56)
TITLE = (60, 22)


def sharers(pids, libraries=SHARED_LIBRARIES):
    """The other processes on the machine that map one of `libraries`: they take a share of those
    pages, which lowers the PSS of `pids`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in pids:
            continue
        try:
            with open("/proc/%s/maps" % entry) as f:
                if any(library in line for line in f for library in libraries):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def quiet_pss_kib(pids, timeout=120.0):
    """The PSS of `pids` at a moment when no other process shares WebKit's pages with them,
    waiting up to `timeout` for one; with a note when there was none."""
    end = time.monotonic() + timeout
    while True:
        before = sharers(pids)
        kib = pss_kib(pids)
        after = sharers(pids)
        if not before and not after:
            return kib
        if time.monotonic() > end:
            print("  note: %d other processes share WebKit's pages; the PSS below is lower by "
                  "their share" % len(set(before + after)))
            return kib
        time.sleep(0.5)


def pss_by_kind(pids):
    """Where the PSS of `pids` lies, in KiB: pages of mapped files that the process wrote (a
    library's relocated pages, which stay as long as the library is loaded), the other pages of
    mapped files, the heap, and other anonymous memory."""
    kinds = {"written": 0, "files": 0, "heap": 0, "anonymous": 0}
    for pid in pids:
        try:
            with open("/proc/%d/smaps" % pid) as f:
                name = ""
                for line in f:
                    words = line.split()
                    if not words[0].endswith(":"):
                        name = words[5] if len(words) > 5 else ""
                    elif words[0] in ("Pss:", "Private_Dirty:"):
                        kib = int(words[1])
                        if not name.startswith("/"):
                            kind = "heap" if name == "[heap]" else "anonymous"
                            kinds[kind] += kib if words[0] == "Pss:" else 0
                        elif words[0] == "Pss:":
                            kinds["files"] += kib
                        else:  # a private written page counts whole in the PSS
                            kinds["written"] += kib
                            kinds["files"] -= kib
        except OSError:
            pass
    return kinds


def print_pss_by_kind(pids):
    kinds = pss_by_kind(pids)
    print("  of which: files' written pages %.1f MB, files' other pages %.1f MB, heap %.1f MB, "
          "other anonymous %.1f MB" % tuple(kinds[k] / 1024 for k in
                                             ("written", "files", "heap", "anonymous")))


def process_names(pids):
    names = []
    for pid in pids:
        try:
            with open("/proc/%d/comm" % pid) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


def alive(pid):
    """Whether the process still exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def cpu_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def thread_switches(pid):
    """{(tid, name): voluntary + nonvoluntary context switches} of every thread of `pid`."""
    switches = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return switches
    for tid in tids:
        try:
            count, name = 0, "?"
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("Name:"):
                        name = line.split(None, 1)[1].strip()
                    elif line.startswith(("voluntary_ctxt_switches:",
                                          "nonvoluntary_ctxt_switches:")):
                        count += int(line.split()[1])
            switches[(int(tid), name)] = count
        except OSError:
            pass
    return switches


class Frames:
    """bench/window_frames: waits until a window's pixels settle and says when they did."""

    def __init__(self, path, env):
        self.path, self.env = path, env

    def settle(self, target, timeout_ms=60000):
        """(window id, the monotonic ns at which the final picture first showed, its hash,
        pictures seen)."""
        flag = "--window" if isinstance(target, str) else "--pid"
        out = subprocess.run([self.path, flag, str(target), "--stable", str(SETTLE_MS),
                              "--timeout", str(timeout_ms)], capture_output=True, text=True,
                             env=self.env, timeout=timeout_ms / 1000 + 10).stdout
        window, settled, frames = target if flag == "--window" else None, None, 0
        for line in out.splitlines():
            words = line.split()
            if words[0] == "window":
                window = words[1]
            elif words[0] == "frame":
                frames += 1
            elif words[0] == "settled":
                settled = (int(words[1]), words[2])
        if settled is None:
            raise RuntimeError("the window did not settle: %r" % out[-500:])
        return window, settled[0], settled[1], frames


def snapshot_of(status_program, env, peers):
    """The snapshot the engine makes of the daemon's state, as the page receives it, once it has
    `peers` other devices (the daemon reads a new scenario when it gets to it)."""
    def snapshot():
        out = subprocess.run([status_program], capture_output=True, text=True, env=env,
                             timeout=30).stdout
        for line in out.splitlines():
            if line.startswith("status-changed "):
                text = line[len("status-changed "):]
                if len(json.loads(text).get("peers") or []) == peers:
                    return text
        return None
    return eventually(snapshot, 15, "a snapshot with %d peers" % peers, interval=0.2)


def with_peers(scenario, count):
    """The scenario with `count` other devices, made from the ones it has."""
    scenario = copy.deepcopy(scenario)
    models = list(scenario["status"]["Peer"].values())
    peers = {}
    for n in range(count):
        peer = copy.deepcopy(models[n % len(models)])
        name = "%s-%04d" % (peer["HostName"], n)
        peer["ID"] = "nBench%05dCNTRL" % n
        peer["HostName"] = name
        peer["DNSName"] = name + "." + scenario["status"]["MagicDNSSuffix"] + "."
        peer["TailscaleIPs"] = ["100.%d.%d.%d" % (64 + n // 65536, n // 256 % 256, n % 256),
                                "fd7a:115c:a1e0::%x" % (0x640000 + n)]
        peer["ExitNodeOption"] = False
        peers["nodekey:%064x" % n] = peer
    scenario["status"]["Peer"] = peers
    return scenario


def report(name, value, unit, goal_text, ratio=None):
    line = "%-52s %9.1f %-3s %s" % (name, value, unit, goal_text)
    if ratio is not None:
        line += "   ratio %.2f" % ratio
    print(line, flush=True)


class Bench:
    def __init__(self, session, build, env):
        self.session, self.env = session, env
        self.app = os.path.join(build, "app", "vevodivo-rurored")
        self.minimal = os.path.join(build, "bench", "minimal_webview")
        self.status = os.path.join(build, "app", "rurored-status")
        self.frames = Frames(os.path.join(build, "bench", "window_frames"), env)

    def argv(self, program, snapshot_path, hidden=False):
        if program == "app":
            return [self.app] + (["--hidden"] if hidden else [])
        return [self.minimal, snapshot_path]

    def start_shown(self, program, snapshot_path):
        """Starts the program; answers (process, window id, milliseconds from exec until the page
        settled, the settled picture's hash)."""
        started = time.monotonic_ns()
        process = self.session.start(program, self.argv(program, snapshot_path), env=self.env)
        window, settled, picture, _ = self.frames.settle(process.pid)
        return process, window, (settled - started) / 1e6, picture

    def stop(self, process):
        """Ends the program and waits until its web processes are gone too: pages they share
        with the next program would lower its PSS."""
        pids = [process.pid] + descendants(process.pid)
        self.session.stop(process)
        end = time.monotonic() + 15
        while any(alive(pid) for pid in pids) and time.monotonic() < end:
            time.sleep(0.05)
        # The single-instance name and the tray item go with the process.
        time.sleep(0.5)

    def start_times(self, snapshot_path, rounds):
        times = {"app": [], "minimal": []}
        pictures = {"app": set(), "minimal": set()}
        for n in range(rounds + 1):
            # Alternating which goes first, so neither always finds the caches warm.
            order = ("app", "minimal") if n % 2 == 0 else ("minimal", "app")
            for program in order:
                process, _, ms, picture = self.start_shown(program, snapshot_path)
                self.stop(process)
                if n > 0:  # the first round only warms the caches
                    times[program].append(ms)
                    pictures[program].add(picture)
        app, minimal = statistics.median(times["app"]), statistics.median(times["minimal"])
        print("start to the page showing its first snapshot, median of %d:" % rounds)
        print("  application %s ms" % " ".join("%.0f" % t for t in times["app"]))
        print("  baseline    %s ms" % " ".join("%.0f" % t for t in times["minimal"]))
        report("  application", app, "ms", "baseline %.1f ms, goal <= 1.15x" % minimal,
               app / minimal)
        if pictures["app"] != pictures["minimal"] or len(pictures["app"]) != 1:
            print("  note: the settled pictures differ (application %s, baseline %s)" %
                  (sorted(pictures["app"]), sorted(pictures["minimal"])))

    def memory_with_devices(self, snapshot_path, rounds):
        kib = {"app": [], "minimal": []}
        for n in range(rounds):
            for program in ("app", "minimal") if n % 2 == 0 else ("minimal", "app"):
                process, window, _, _ = self.start_shown(program, snapshot_path)
                for x, y in (DEVICES_TAB, TITLE):
                    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                                    "click", "1"], env=self.env, check=True)
                self.frames.settle(window)
                # Whatever the page let go of is given back by the next collections.
                time.sleep(5)
                pids = [process.pid] + descendants(process.pid)
                kib[program].append(quiet_pss_kib(pids))
                if n == 0:
                    print("  %-11s %s" % (program, ", ".join(process_names(pids))))
                self.stop(process)
        app = statistics.median(kib["app"]) / 1024
        minimal = statistics.median(kib["minimal"]) / 1024
        print("memory with the Devices tab showing %d devices (PSS of every process), median "
              "of %d:" % (PEERS, rounds))
        print("  application %s MB" % " ".join("%.1f" % (k / 1024) for k in kib["app"]))
        print("  baseline    %s MB" % " ".join("%.1f" % (k / 1024) for k in kib["minimal"]))
        report("  application", app, "MB", "baseline %.1f MB, goals <= 1.10x, <= 150 MB" %
               minimal, app / minimal)

    def hidden(self):
        """Answers the PSS of the start with --hidden, in KiB."""
        process = self.session.start("hidden", self.argv("app", None, hidden=True), env=self.env)
        self.session.tray_item(pid=process.pid)
        time.sleep(3)
        pids = [process.pid] + descendants(process.pid)
        print("start with --hidden (%s):" % ", ".join(process_names(pids)))
        kib = quiet_pss_kib(pids)
        report("  memory (PSS of every process)", kib / 1024, "MB", "goal <= 40 MB")
        print_pss_by_kind(pids)
        self.idle(process)
        self.stop(process)
        return kib

    def released(self, snapshot_path, hidden_kib):
        """Shown, closed, and left hidden until the page has been let go."""
        process, window, _, _ = self.start_shown("app", snapshot_path)
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self.env)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=self.env)
        time.sleep(RELEASE_SECONDS)
        pids = [process.pid] + descendants(process.pid)
        print("shown, then hidden %d s (%s):" % (RELEASE_SECONDS, ", ".join(process_names(pids))))
        kib = quiet_pss_kib(pids)
        report("  memory (PSS of every process)", kib / 1024, "MB",
               "--hidden start %.1f MB, goal <= 1.10x" % (hidden_kib / 1024), kib / hidden_kib)
        print_pss_by_kind(pids)
        self.stop(process)

    def idle(self, process):
        """CPU time and context switches over IDLE_SECONDS, with when the threads woke."""
        # Start-up's leftovers first: the toolkit's idle worker threads end after a while.
        time.sleep(20)
        hz = os.sysconf("SC_CLK_TCK")

        def sample():
            pids = [process.pid] + descendants(process.pid)
            threads = {}
            for pid in pids:
                threads.update(thread_switches(pid))
            return sum(cpu_ticks(pid) for pid in pids if alive(pid)), threads

        ticks_before, before = sample()
        started = time.monotonic()
        woken, last, bursts = {}, before, []  # bursts: (second, switches)
        while time.monotonic() - started < IDLE_SECONDS:
            time.sleep(0.25)
            _, now = sample()
            # A thread that ends takes its count along; one that starts counts from nothing.
            grown = {thread: count - last.get(thread, 0) for thread, count in now.items()
                     if count > last.get(thread, 0)}
            if grown:
                bursts.append((time.monotonic() - started, sum(grown.values())))
                for thread, count in grown.items():
                    woken[thread] = woken.get(thread, 0) + count
            last = now
        ticks_after, _ = sample()
        print("%d s idle with the window hidden (goal: no more than the refresh loop's round, "
              "once a minute):" % IDLE_SECONDS)
        report("  CPU time (utime + stime)", 1000.0 * (ticks_after - ticks_before) / hz, "ms", "")
        report("  context switches, every thread", sum(woken.values()), "", "")
        print("  when: " + (", ".join("+%.1f s: %d" % burst for burst in bursts) or "never"))
        busy = sorted(((count, tid, name) for (tid, name), count in woken.items()), reverse=True)
        print("  by thread: " + (", ".join("%s/%d %d" % (name, tid, count)
                                          for count, tid, name in busy) or "none"))


@contextlib.contextmanager
def bench_desktop(build, name):
    """A desktop of the bench's own with a tray host, and the scripted daemon on the demo's
    "connected" network: (session, daemon, the programs' environment, that scenario)."""
    with Session(name) as session:
        session.start_display()
        session.start_window_manager()
        session.start_tray_host()
        connected = Day(ROOT).connected()
        daemon = Daemon(session, os.path.join(build, "tests", "testd"), connected)
        daemon.start()
        yield session, daemon, dict(session.env, VEVODIVO_SOCKET=daemon.socket), connected


def run(build, rounds):
    with bench_desktop(build, "window-bench") as (session, daemon, env, connected):
        bench = Bench(session, build, env)

        snapshot_path = session.path("snapshot.json")
        with open(snapshot_path, "w") as f:
            f.write(snapshot_of(bench.status, env, len(connected["status"]["Peer"])))
        bench.start_times(snapshot_path, rounds)

        daemon.apply(with_peers(connected, PEERS))
        many_path = session.path("snapshot-%d.json" % PEERS)
        with open(many_path, "w") as f:
            f.write(snapshot_of(bench.status, env, PEERS))
        bench.memory_with_devices(many_path, max(1, rounds // 2))

        daemon.apply(connected)
        hidden_kib = bench.hidden()
        bench.released(snapshot_path, hidden_kib)
    return 0


def bench_main(usage, run_bench, default_rounds):
    """A benchmark's command line, `script BUILD [ROUNDS]`."""
    if len(sys.argv) < 2:
        print(usage, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else default_rounds
    return run_bench(build, rounds)


def main():
    return bench_main(__doc__, run, 5)


if __name__ == "__main__":
    sys.exit(main())
