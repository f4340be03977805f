"""The real tray icon over D-Bus, on a desktop of the test's own whose tray host is ours: run with
the tray probe's path.

It registers with our watcher, shows the state's title and image, exports the model's menu,
follows a changed snapshot, and carries out selections against the scripted daemon."""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_session import Session, eventually  # noqa: E402
from gi.repository import GLib  # noqa: E402
from sni_support import Services, find, menu_tree, png_rgba, render  # noqa: E402

ELLIPSIS = "\u2026"


class Probe:
    def __init__(self, path, display):
        env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11")
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True)
        self.ready = self.read()

    def read(self):
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the probe ended: %s" % self.process.wait())
        return json.loads(line)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.read()


def status(peers, state="Running"):
    return {"Version": "1.2.3", "BackendState": state,
            "Self": {"ID": "self", "HostName": "laptop", "DNSName": "laptop.example.ts.net.",
                     "OS": "linux", "TailscaleIPs": ["100.64.0.1"]},
            "MagicDNSSuffix": "example.ts.net",
            "CurrentTailnet": {"Name": "example.com", "MagicDNSSuffix": "example.ts.net"},
            "Peer": peers, "User": {}}


def peer(ident, name, online, exit_option):
    return {"ID": ident, "HostName": name, "DNSName": name + ".example.ts.net.", "OS": "linux",
            "TailscaleIPs": ["100.64.0." + ident[-1], "fd7a::1"], "Online": online,
            "ExitNodeOption": exit_option}


def main():
    probe_path = sys.argv[1]
    with Session("tray-indicator") as session:
        display = session.start_display("800x600")
        services = Services()
        probe = Probe(probe_path, display)
        try:
            run(services, probe)
        finally:
            if probe.process.poll() is None:
                probe.process.kill()
    print("tray indicator: all checks passed")


def run(services, probe):
    assert probe.ready == {"ready": True, "host": True}, probe.ready
    faces = probe.ask("faces")

    item = eventually(lambda: services.items and services.items[0], what="registration")

    def props():
        return services.item_properties(item)

    def layout_with_revision():
        (revision, tree) = services.call(item[0], props()["Menu"], "com.canonical.dbusmenu",
                                         "GetLayout", GLib.Variant("(iias)", (0, -1, [])))
        return revision, menu_tree(tree)

    def layout():
        return layout_with_revision()[1]

    def click(label):
        node = find(layout(), label)
        assert node, "no item " + label
        services.call(item[0], props()["Menu"], "com.canonical.dbusmenu", "Event",
                      GLib.Variant("(isvu)", (node["id"], "clicked", GLib.Variant("i", 0), 0)))

    def pixels_of_icon():
        path = props()["IconName"]
        assert os.path.isabs(path), path
        mode = os.stat(os.path.dirname(path)).st_mode & 0o777
        assert mode == 0o700, oct(mode)
        width, height, rgba = png_rgba(path)
        assert (width, height) == (faces["width"], faces["height"])
        return rgba.hex()

    # At start: dimmed, the plain title, the menu of the snapshot before the first refresh.
    p = props()
    assert p["Id"] == "vevodivo-connect", p["Id"]
    assert p["Title"] == "Vevodivo Rurored", p["Title"]
    assert pixels_of_icon() == faces["dimmed"]
    assert render(layout()) == [
        "Vevodivo Networking service not running (off)",
        "Install or start the Vevodivo Networking service, (off)",
        "then this menu updates by itself. (off)", "---", "---", "Open Vevodivo Rurored",
        "Open Vevodivo Networking admin", "Check for updates" + ELLIPSIS,
        "About Vevodivo Rurored", "---", "Quit Vevodivo Rurored"], render(layout())

    # A changed snapshot: connected, two peers offering themselves as exit nodes.
    peers = {"nodekey:1": peer("n1", "alpha", True, True), "nodekey:2": peer("n2", "beta", False, True)}
    assert probe.ask("prefs " + json.dumps({"ControlURL": "", "WantRunning": True}))["ok"]
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: props()["Title"] == "Vevodivo Rurored \u2014 Ruroreded", what="title")
    assert pixels_of_icon() == faces["normal"]
    want = ["Ruroreded (off)", "Network: example.com (off)", "---", "Disconnect",
            "This device: laptop (100.64.0.1)", "Peers",
            "  \u25cf alpha   100.64.0.1", "  \u25cb beta (offline)", "Exit node",
            "  [x] None", "  ---", "  [ ] alpha", "  [ ] beta (offline) (off)", "---",
            "Open Vevodivo Rurored", "Open Vevodivo Networking admin",
            "Check for updates" + ELLIPSIS, "About Vevodivo Rurored", "---",
            "Quit Vevodivo Rurored"]
    assert render(layout()) == want, render(layout())

    # Building and installing menus fired none of their own items.
    assert not any(r.startswith("PATCH") for r in probe.ask("requests")), probe.ask("requests")

    # Choosing "None" again changes nothing: its mark stays as the model has it.
    click("None")
    eventually(lambda: any(r.startswith("PATCH /localapi/v0/prefs") and '"ExitNodeID":""' in r
                           for r in probe.ask("requests")), what="exit node edit")
    assert find(layout(), "None")["checked"], render(layout())

    # Choosing a peer sends the edit; the mark follows the daemon, not the click.
    click("alpha")
    eventually(lambda: any('"ExitNodeID":"n1"' in r for r in probe.ask("requests")),
               what="exit node alpha")
    # The refresh after the edit brings a snapshot with alpha as the exit node.
    eventually(lambda: find(layout(), "alpha")["checked"], what="alpha checked")
    assert not find(layout(), "None")["checked"], render(layout())

    # A new peer: the Peers submenu grows, the rest keeps its place.
    peers["nodekey:3"] = peer("n3", "gamma", True, False)
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: find(layout(), "\u25cf gamma   100.64.0.3"), what="new peer")
    assert render(layout())[5:10] == [
        "Peers", "  \u25cf alpha   100.64.0.1", "  \u25cf gamma   100.64.0.3",
        "  \u25cb beta (offline)", "Exit node"], render(layout())

    # A peer going offline moves behind those online: the widgets keep their places and show the
    # peers now there, so the exported menu changes properties only, and its layout stays.
    revision, _ = layout_with_revision()
    peers["nodekey:1"] = peer("n1", "alpha", False, True)
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: find(layout(), "\u25cb alpha (offline)"), what="peer offline")
    now, tree = layout_with_revision()
    assert render(tree)[5:9] == [
        "Peers", "  \u25cf gamma   100.64.0.3", "  \u25cb alpha (offline)",
        "  \u25cb beta (offline)"], render(tree)
    assert now == revision, (revision, now)
    peers["nodekey:1"] = peer("n1", "alpha", True, True)
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: find(layout(), "\u25cf alpha   100.64.0.1"), what="peer back")

    # An underscore in a name is exported doubled, as a label without a mnemonic carries it,
    # both in a new item and in items relabelled as the device goes offline.
    peers["nodekey:4"] = peer("n4", "db_1", True, True)
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: find(layout(), "\u25cf db__1   100.64.0.4"), what="underscored peer")
    assert find(layout(), "db__1"), render(layout())
    peers["nodekey:4"] = peer("n4", "db_1", False, True)
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: find(layout(), "\u25cb db__1 (offline)"), what="underscored peer offline")
    assert find(layout(), "db__1 (offline)"), render(layout())
    assert not find(layout(), "db_1 (offline)"), render(layout())

    # Odd names are exported whole and as written: a NUL byte, where the toolkit's text would end,
    # as U+FFFD; markup as text; an open right-to-left override kept inside an isolate, so that
    # the address after it reads left to right.
    peers["nodekey:5"] = peer("n5", "nas\u0000<b>&amp;", True, False)
    peers["nodekey:6"] = peer("n6", "\u202eevil", True, False)
    assert probe.ask("status " + json.dumps(status(peers)))["ok"]
    eventually(lambda: find(layout(), "\u25cf nas\ufffd<b>&amp;   100.64.0.5"),
               what="NUL in a name")
    assert find(layout(), "\u25cf \u2068\u202eevil\u2069   100.64.0.6"), render(layout())
    del peers["nodekey:5"], peers["nodekey:6"]

    # A task that fails notifies through the notification service.
    assert probe.ask("fail /localapi/v0/prefs 500")["ok"]
    click("Disconnect")
    eventually(lambda: any(s == "Vevodivo Networking" for s, _ in services.notices),
               what="failure notice")
    assert probe.ask("clear")["ok"]

    # Immediate actions: the clipboard, and the window through a middle click (the secondary
    # activation selects "Open Vevodivo Rurored"; the indicator delivers nothing else).
    click("This device: laptop (100.64.0.1)")
    eventually(lambda: probe.ask("record")["clipboard"] == ["100.64.0.1"], what="clipboard")
    services.call(item[0], item[1], "org.kde.StatusNotifierItem", "SecondaryActivate",
                  GLib.Variant("(ii)", (0, 0)))
    eventually(lambda: probe.ask("record")["window"] == {"visible": True, "focused": True},
               what="window shown")

    # A snapshot asking for attention: the badge.
    assert probe.ask("status " + json.dumps(status(peers, "NeedsLogin")))["ok"]
    eventually(lambda: props()["Title"] == "Vevodivo Rurored \u2014 Needs sign-in", what="title")
    assert pixels_of_icon() == faces["badge"]

    try:
        click("Quit Vevodivo Rurored")
    except GLib.Error:
        pass  # it may end before it answers
    assert probe.process.wait(timeout=10) == 0


if __name__ == "__main__":
    main()
