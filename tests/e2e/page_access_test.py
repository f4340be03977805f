"""The page in the real window as a screen reader and a keyboard get it, over AT-SPI: run as
  page_access_test.py SOURCE_ROOT TESTD PROGRAM

The tab bar is a tab list whose selected tab names the panel; the Devices tab reads "Devices, N
online"; the arrow keys move the selection and keep the focus on the tab; each device's list item
is named by the device; the pill and the toast are polite status regions, and the toast's arrival
is announced as a live region's new child."""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from day import Day  # noqa: E402
from desktop_session import Daemon, Session, eventually  # noqa: E402

RIGHT = 0xFF53  # the X keysym of the right arrow
KEPT_ATTRIBUTES = ("live", "container-live", "atomic", "xml-roles")
KEPT_STATES = ("selected", "focused")


# ---- In a process of its own, so that nothing read is an old cached value ----------------------

def _pyatspi():
    import gi
    gi.require_version("Atspi", "2.0")
    import pyatspi
    return pyatspi


def _application(pyatspi, pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def _tree(pyatspi, node, depth=0):
    if node is None or depth > 60:
        return None
    attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
    try:
        text = node.queryText().getText(0, -1)
    except NotImplementedError:
        text = ""
    states = {pyatspi.stateToString(s) for s in node.getState().getStates()}
    return {
        "role": node.getRoleName(),
        "name": node.name or "",
        "attributes": {k: v for k, v in attributes.items() if k in KEPT_ATTRIBUTES},
        "states": [s for s in KEPT_STATES if s in states],
        "text": text,
        "children": [c for c in (_tree(pyatspi, node.getChildAtIndex(i), depth + 1)
                                 for i in range(node.childCount)) if c],
    }


def _find(node, role, name=None):
    if node.getRoleName() == role and (name is None or node.name == name):
        return node
    for i in range(node.childCount):
        found = _find(node.getChildAtIndex(i), role, name)
        if found is not None:
            return found
    return None


def print_tree(pid):
    pyatspi = _pyatspi()
    print(json.dumps(_tree(pyatspi, _application(pyatspi, pid))))


def press(pid, tab, keysym):
    """Focuses the page tab named `tab` and presses the key, as a keyboard does."""
    pyatspi = _pyatspi()
    _find(_application(pyatspi, pid), "page tab", tab).queryComponent().grabFocus()
    time.sleep(0.3)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def click_first_device(pid):
    """Activates the name of the first device in the list; prints that item's name."""
    pyatspi = _pyatspi()
    item = _find(_application(pyatspi, pid), "list item")
    _find(item, "push button").queryAction().doAction(0)
    print(item.name)


def record_additions(seconds):
    """Prints each child added anywhere, with its parent's role, its own and its live politeness,
    for `seconds`."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    def added(event):
        child = event.any_data
        if not isinstance(child, Atspi.Accessible):
            return
        attributes = Atspi.Accessible.get_attributes(child) or {}
        print(json.dumps({"parent": event.source.get_role_name(), "role": child.get_role_name(),
                          "live": attributes.get("container-live")}), flush=True)

    listener = Atspi.EventListener.new(added)
    listener.register("object:children-changed:add")
    print("ready", flush=True)
    GLib.timeout_add(int(seconds * 1000), lambda: sys.exit(0))
    Atspi.event_main()


# ---- The test ----------------------------------------------------------------------------------

def helper(session, *args, check=True):
    done = subprocess.run([sys.executable, os.path.abspath(__file__), *map(str, args)],
                          capture_output=True, text=True, timeout=60, env=session.env)
    if check and done.returncode != 0:
        raise AssertionError("%s failed: %s" % (args[0], done.stderr[-2000:]))
    return done.stdout if done.returncode == 0 else ""


def nodes(tree):
    yield tree
    for child in tree["children"]:
        yield from nodes(child)


def all_text(node):
    return node["text"] if node["text"] else "".join(all_text(c) for c in node["children"])


class Page:
    def __init__(self, session, pid):
        self.session, self.pid = session, pid

    def read(self):
        # A page still loading may lose a node while it is read: read again.
        out = helper(self.session, "tree", self.pid, check=False)
        return json.loads(out) if out.strip() and out.strip() != "null" else None

    def wait(self, check, what, timeout=30):
        state = {"tree": None}

        def ready():
            state["tree"] = self.read()
            return state["tree"] and check(state["tree"])
        try:
            eventually(ready, timeout, what, interval=0.3)
        except AssertionError as failure:
            raise AssertionError("%s\n%s" % (failure, json.dumps(state["tree"])[:4000]))
        return state["tree"]


class Additions:
    """The children added while the block runs, as a screen reader is told of them."""

    def __init__(self, session, seconds=4):
        self.recorder = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "additions", str(seconds)],
            stdout=subprocess.PIPE, text=True, env=session.env)
        self.seen = []

    def __enter__(self):
        assert self.recorder.stdout.readline().strip() == "ready"
        return self

    def __exit__(self, *exc):
        out = self.recorder.communicate(timeout=60)[0]
        self.seen = [json.loads(line) for line in out.splitlines()]
        return False


def tabs(tree):
    return [(n["name"], "selected" in n["states"], "focused" in n["states"])
            for n in nodes(tree) if n["role"] == "page tab"]


def panel_name(tree):
    return [n["name"] for n in nodes(tree) if n["attributes"].get("xml-roles") == "tabpanel"]


def pill(tree):
    return next((n for n in nodes(tree) if n["role"] == "status bar"), None)


def main():
    root, testd, program = sys.argv[1:4]
    day = Day(root)
    scenario = day.connected()
    online = sum(1 for p in scenario["status"]["Peer"].values() if p.get("Online"))
    devices = "Devices, %d online" % online
    with Session("page-access") as session:
        try:
            session.start_display()
            session.start_window_manager()
            session.enable_accessibility()
            daemon = Daemon(session, testd, scenario)
            daemon.start()
            process = session.start("program", [program],
                                    env=dict(session.env, VEVODIVO_SOCKET=daemon.socket))
            page = Page(session, process.pid)

            print("-- the tab list, its panel and the pill")
            tree = page.wait(lambda t: pill(t) and all_text(pill(t)) == "Ruroreded"
                             and len(tabs(t)) == 4, "the connected page")
            assert [t[:2] for t in tabs(tree)] == [("Status", True), (devices, False),
                                                  ("Settings", False), ("About", False)], tabs(tree)
            assert sum(1 for n in nodes(tree) if n["role"] == "page tab list") == 1
            assert panel_name(tree) == ["Status"], panel_name(tree)
            attributes = pill(tree)["attributes"]
            assert attributes.get("live") == "polite" and attributes.get("atomic") == "true", attributes

            print("-- the right arrow selects Devices and keeps the focus on it")
            helper(session, "press", process.pid, "Status", RIGHT)
            tree = page.wait(lambda t: tabs(t)[1] == (devices, True, True), "Devices selected")
            assert panel_name(tree) == [devices], panel_name(tree)

            print("-- each device's list item is named by the device")
            items = [n for n in nodes(tree) if n["role"] == "list item"]
            assert len(items) == len(scenario["status"]["Peer"]), len(items)
            for item in items:
                names = [n["name"] for n in nodes(item) if n["role"] == "push button"]
                assert item["name"] and item["name"] == names[0], (item["name"], names)

            print("-- the toast arrives as a polite live region")
            with Additions(session) as additions:
                copied = helper(session, "click", process.pid).strip()
            toast = {"parent": "landmark", "role": "status bar", "live": "polite"}
            assert toast in additions.seen, (copied, additions.seen)

            print("-- the pill's new label is announced in its region")
            with Additions(session) as additions:
                daemon.apply(day.stopped())
                tree = page.wait(lambda t: pill(t) and all_text(pill(t)) == "Disconnected",
                                 "the pill reading Disconnected")
            assert pill(tree)["attributes"].get("live") == "polite"
            assert [a for a in additions.seen if a["parent"] == "status bar" and
                    a["live"] == "polite"], additions.seen
        except BaseException:
            for name in ("program", "testd"):
                print("---- %s's output:\n%s" % (name, session.log(name)[-4000:]), file=sys.stderr)
            raise
    print("ok")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        print_tree(int(sys.argv[2]))
    elif len(sys.argv) == 5 and sys.argv[1] == "press":
        press(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 3 and sys.argv[1] == "click":
        click_first_device(int(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "additions":
        record_additions(float(sys.argv[2]))
    else:
        sys.exit(main())
