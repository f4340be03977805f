import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Run } from "../src/props";
import { StatusTab } from "../src/StatusTab";
import type { ConnState, Snapshot } from "../src/types";
import { device, peer, settings, snapshot, unreachable } from "./snapshots";

// Which command each control sends is checked through App in actions.test.
const run: Run = () => async () => undefined;

function renderTab(snap: Snapshot | null, busy = false) {
  const copy = vi.fn(() => Promise.resolve());
  return { ...render(<StatusTab snap={snap} busy={busy} run={run} copy={copy} />), copy };
}

const buttonNames = () => screen.queryAllByRole("button").map((b) => b.textContent);
const disabledNames = () =>
  screen
    .queryAllByRole("button")
    .filter((b) => (b as HTMLButtonElement).disabled)
    .map((b) => b.textContent);

interface Case {
  name: string;
  snap: Snapshot;
  busy?: boolean;
  // Every button in page order, and those of them that are disabled.
  buttons: string[];
  disabled: string[];
  texts?: string[];
  absent?: string[];
}

const foreign = settings({ controlUrl: "https://ctl.example.org/", controlUrlForeign: true });
const exitPeer = peer({ id: "x1", name: "exit-1", exitNodeOption: true });

const cases: Case[] = [
  {
    // Only "Open admin" while the daemon is unreachable, even when busy.
    name: "unreachable",
    snap: unreachable({ conflict: "tailscaled", error: "dial failed", peers: [exitPeer] }),
    busy: true,
    buttons: ["Open admin"],
    disabled: [],
    texts: ["The Vevodivo Networking service is not running.", "/run/vevodivo/derudarid.sock", "tailscaled is running"],
    absent: ["dial failed", "Exit node"],
  },
  {
    name: "reachable but status unreadable",
    snap: snapshot({ state: "unavailable", device: null, settings: null, error: "status: timeout" }),
    buttons: ["Open admin"],
    disabled: [],
    texts: ["Sign in with your Vevodivo account to join your network.", "status: timeout"],
  },
  {
    name: "connected",
    snap: snapshot(),
    buttons: ["100.64.0.1", "Disconnect", "Open admin", "Sign out"],
    disabled: [],
    texts: ["laptop", "This device · linux", "Network: example.com"],
  },
  {
    // Busy disables every control that has a rule, not the address or admin.
    name: "connected and busy",
    snap: snapshot({ peers: [exitPeer] }),
    busy: true,
    buttons: ["100.64.0.1", "Disconnect", "Open admin", "Sign out"],
    disabled: ["Disconnect", "Sign out"],
  },
  {
    name: "connected with a conflict keeps Disconnect",
    snap: snapshot({ conflict: "tailscaled" }),
    buttons: ["100.64.0.1", "Disconnect", "Open admin", "Sign out"],
    disabled: [],
    texts: ["tailscaled is running"],
  },
  {
    name: "disconnected with a conflict",
    snap: snapshot({ state: "disconnected", conflict: "tailscaled" }),
    buttons: ["100.64.0.1", "Rurored", "Open admin", "Sign out"],
    disabled: ["Rurored"],
  },
  {
    name: "disconnected on a foreign server: Rurored does not care",
    snap: snapshot({ state: "disconnected", settings: foreign }),
    buttons: ["Switch to Vevodivo Networking", "100.64.0.1", "Rurored", "Open admin", "Sign out"],
    disabled: [],
  },
  {
    name: "needs-login on a foreign server",
    snap: snapshot({ state: "needs-login", device: null, settings: foreign }),
    buttons: ["Switch to Vevodivo Networking", "Sign in with Vevodivo SSO", "Open admin"],
    disabled: ["Sign in with Vevodivo SSO"],
    texts: ["Another coordination server", "https://ctl.example.org/"],
  },
  {
    name: "needs-login on a foreign server with a conflict",
    snap: snapshot({ state: "needs-login", device: null, settings: foreign, conflict: "tailscaled" }),
    buttons: ["Switch to Vevodivo Networking", "Sign in with Vevodivo SSO", "Open admin"],
    disabled: ["Switch to Vevodivo Networking", "Sign in with Vevodivo SSO"],
  },
  {
    name: "signing-in with a device",
    snap: snapshot({ state: "signing-in" }),
    buttons: ["100.64.0.1", "Open sign-in page again", "Open admin", "Sign out"],
    disabled: [],
  },
  {
    name: "signing-in without a device",
    snap: snapshot({ state: "signing-in", device: null }),
    buttons: ["Open sign-in page again", "Open admin"],
    disabled: [],
    texts: ["Finish signing in in your browser."],
  },
  {
    name: "needs-approval without a device",
    snap: snapshot({ state: "needs-approval", device: null }),
    buttons: ["Open admin"],
    disabled: [],
    texts: ["Waiting for approval", "Sign in with your Vevodivo account to join your network."],
  },
  {
    name: "starting",
    snap: snapshot({ state: "starting" }),
    buttons: ["100.64.0.1", "Disconnect", "Open admin", "Sign out"],
    disabled: [],
  },
  {
    name: "unknown state gives no connection action",
    // A state newer than the page: typed away, but it still arrives.
    snap: snapshot({ state: "paused" as ConnState }),
    buttons: ["100.64.0.1", "Open admin", "Sign out"],
    disabled: [],
  },
  {
    // No address: hint, no exit node, no Sign out, whatever the peers.
    name: "device without addresses",
    snap: snapshot({ device: device({ ips: [] }), peers: [exitPeer] }),
    buttons: ["Disconnect", "Open admin"],
    disabled: [],
    texts: ["Sign in with your Vevodivo account to join your network."],
    absent: ["Exit node"],
  },
  {
    name: "expiry due today, conflict does not disable Re-authenticate",
    snap: snapshot({ device: device({ keyExpiryDays: 0 }), conflict: "tailscaled" }),
    buttons: ["Re-authenticate…", "100.64.0.1", "Disconnect", "Open admin", "Sign out"],
    disabled: [],
    texts: ["Sign-in expires today"],
  },
  {
    name: "expiry on a foreign server",
    snap: snapshot({ device: device({ keyExpiryDays: 14 }), settings: foreign }),
    buttons: ["Switch to Vevodivo Networking", "Re-authenticate…", "100.64.0.1", "Disconnect", "Open admin", "Sign out"],
    disabled: ["Re-authenticate…"],
    texts: ["Sign-in expires in 14 days"],
  },
  {
    name: "expiry only while connected",
    snap: snapshot({ state: "disconnected", device: device({ keyExpiryDays: 1 }) }),
    buttons: ["100.64.0.1", "Rurored", "Open admin", "Sign out"],
    disabled: [],
    absent: ["Sign-in expires tomorrow"],
  },
];

describe("StatusTab matrix", () => {
  it.each(cases)("$name", (c) => {
    renderTab(c.snap, c.busy);
    expect(buttonNames()).toEqual(c.buttons);
    expect(disabledNames()).toEqual(c.disabled);
    for (const text of c.texts ?? []) expect(document.body.textContent).toContain(text);
    for (const text of c.absent ?? []) expect(document.body.textContent).not.toContain(text);
  });
});

describe("StatusTab details", () => {
  it("says only that it is checking before the first snapshot", () => {
    renderTab(null);
    expect(document.body.textContent).toBe("Checking the Vevodivo Networking service…");
  });

  it.each([
    [0, "Sign-in expires today"],
    [1, "Sign-in expires tomorrow"],
    [2, "Sign-in expires in 2 days"],
    [14, "Sign-in expires in 14 days"],
    [15, null],
    [null, null],
  ])("expiry days %j", (days, heading) => {
    renderTab(snapshot({ device: device({ keyExpiryDays: days }) }));
    expect(screen.queryByText(/^Sign-in expires/)?.textContent ?? null).toBe(heading);
  });

  it.each([
    ["IPv4 preferred", ["fd7a::1", "100.64.0.7"], "100.64.0.7"],
    ["only IPv6", ["fd7a::1", "fd7a::2"], "fd7a::1"],
  ])("copies the shown address: %s", (_name, ips, shown) => {
    const { copy } = renderTab(snapshot({ device: device({ ips }) }));
    fireEvent.click(screen.getByTitle("Copy address"));
    expect(screen.getByTitle("Copy address").textContent).toBe(shown);
    expect(copy).toHaveBeenCalledWith(shown);
  });

  it("gives the device's name the room the address leaves, with the full name as its tooltip", () => {
    const name = "workstationbuildfarmnodezweiundvierzigberlin";
    renderTab(snapshot({ device: device({ name }) }));
    const shown = screen.getByText(name);
    expect(shown.title).toBe(name);
    // The block that may shrink; the address button beside it does not.
    expect(shown.parentElement!.className).toBe("grow");
    expect(shown.parentElement!.nextElementSibling).toBe(screen.getByTitle("Copy address"));
  });

  it("leaves out empty os and network name", () => {
    renderTab(snapshot({ device: device({ os: "" }), networkName: "" }));
    expect(screen.getByText("This device")).toBeTruthy();
    expect(document.body.textContent).not.toContain("Network:");
  });

  it("shows the snapshot error without the foreign-server code", () => {
    renderTab(snapshot({ error: "foreign-control-url:\n Use the switch." }));
    const error = document.querySelector("p.error");
    expect(error?.textContent).toBe("Use the switch.");
    expect(error?.getAttribute("role")).toBeNull();
  });

  it("lists service messages in order, text unchanged", () => {
    renderTab(snapshot({ health: ["first <b>x</b>", "second"] }));
    expect([...document.querySelectorAll(".health li")].map((li) => li.textContent)).toEqual([
      "first <b>x</b>",
      "second",
    ]);
  });

  it("renders texts from other machines as text, never as markup", () => {
    const evil = '<img src=x onerror="window.hacked=1">';
    renderTab(
      snapshot({
        device: device({ name: evil, os: evil }),
        networkName: evil,
        conflict: evil,
        peers: [peer({ id: "x", name: evil, exitNodeOption: true })],
      }),
    );
    expect(document.querySelector("img")).toBeNull();
    expect(document.body.textContent).toContain(evil);
  });
});

describe("the exit-node selector", () => {
  const peers = [
    peer({ id: "a", name: "alpha", exitNodeOption: true }),
    peer({ id: "b", name: "beta", exitNodeOption: true, online: false }),
    peer({ id: "c", name: "gamma", exitNodeOption: true, online: false }),
    peer({ id: "d", name: "delta" }),
  ];

  function renderSelector(over: Partial<Snapshot>, busy = false) {
    render(<StatusTab snap={snapshot({ peers, ...over })} busy={busy} run={run} copy={vi.fn()} />);
    return { select: screen.getByRole("combobox") as HTMLSelectElement };
  }

  const options = (select: HTMLSelectElement) =>
    [...select.options].map((o) => `${o.value}|${o.textContent}|${o.disabled ? "off" : "on"}`);

  it("lists None then the exit-node peers, the one in use enabled even offline", () => {
    const { select } = renderSelector({ exitNodeId: "b" });
    expect(options(select)).toEqual(["|None|on", "a|alpha|on", "b|beta (offline)|on", "c|gamma (offline)|off"]);
    expect(select.value).toBe("b");
  });

  it("follows a later snapshot that keeps the objects of the devices that did not change", () => {
    const tab = (snap: Snapshot) => <StatusTab snap={snap} busy={false} run={run} copy={vi.fn()} />;
    const { rerender } = render(tab(snapshot({ peers, exitNodeId: "b" })));
    const changed = [peers[0], { ...peers[1], name: "beta 2", online: true }, peers[2], peers[3]];
    rerender(tab(snapshot({ peers: changed, exitNodeId: "c" })));
    const select = screen.getByRole("combobox") as HTMLSelectElement;
    expect(options(select)).toEqual(["|None|on", "a|alpha|on", "b|beta 2|on", "c|gamma (offline)|on"]);
    expect(select.value).toBe("c");
  });

  // A name's right-to-left override, left open, would lay out " (offline)" after it backwards.
  it("keeps a name's directional formatting inside the name", () => {
    const { select } = renderSelector({
      peers: [peer({ id: "e", name: "\u202Eevil", exitNodeOption: true, online: false })],
      exitNodeId: "e",
    });
    expect(options(select)).toEqual(["|None|on", "e|\u2068\u202Eevil\u2069 (offline)|on"]);
  });

  it("shows None when the exit node in use is not among the options", () => {
    const { select } = renderSelector({ exitNodeId: "zz" });
    expect(select.selectedIndex).toBe(0);
  });

  it.each<[string, Partial<Snapshot>, boolean]>([
    ["busy", { state: "connected" }, true],
    ["not connected", { state: "disconnected" }, false],
    ["starting", { state: "starting" }, false],
  ])("is disabled when %s", (_name, over, busy) => {
    const { select } = renderSelector(over, busy);
    expect(select.disabled).toBe(true);
  });

  it("is hidden without exit-node peers", () => {
    render(<StatusTab snap={snapshot({ peers: [peer()] })} busy={false} run={run} copy={vi.fn()} />);
    expect(screen.queryByRole("combobox")).toBeNull();
  });
});
