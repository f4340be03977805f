import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PeersTab } from "../src/PeersTab";
import type { Snapshot } from "../src/types";
import { device, peer, snapshot, unreachable } from "./snapshots";

afterEach(() => {
  vi.useRealTimers();
});

function renderTab(snap: Snapshot | null) {
  const copy = vi.fn(() => Promise.resolve());
  const view = render(<PeersTab snap={snap} copy={copy} />);
  return { ...view, copy, rerenderWith: (s: Snapshot | null) => view.rerender(<PeersTab snap={s} copy={copy} />) };
}

const search = () => screen.queryByPlaceholderText("Search devices") as HTMLInputElement | null;
const type = (text: string) => fireEvent.change(search()!, { target: { value: text } });
const rowNames = () => [...document.querySelectorAll("li.peer .link.strong")].map((b) => b.textContent);
const SIGN_IN = "Sign in and connect to see the other devices on your network.";
const FOOTER = "Click a name to copy its MagicDNS name, or an address to copy it.";

describe("what the Devices tab shows", () => {
  it.each([
    ["before the first snapshot", null],
    ["service not running", unreachable({ peers: [peer()] })],
    ["device without addresses, peers listed", snapshot({ device: device({ ips: [] }), peers: [peer()] })],
  ])("only the sign-in hint %s", (_name, snap) => {
    renderTab(snap);
    expect(document.body.textContent).toBe(SIGN_IN);
  });

  it("lists peers of a disconnected device that keeps its addresses", () => {
    renderTab(snapshot({ state: "disconnected", peers: [peer()] }));
    expect(rowNames()).toEqual(["alpha"]);
  });

  it("says there are no devices yet, whatever the query", () => {
    renderTab(snapshot({ peers: [] }));
    type("zzz");
    expect(screen.getByText("No other devices yet.")).toBeTruthy();
    expect(screen.getByText(FOOTER)).toBeTruthy();
  });

  it("says nothing matches when peers exist", () => {
    renderTab(snapshot({ peers: [peer()] }));
    type("zzz");
    expect(screen.getByText("No matching devices.")).toBeTruthy();
    expect(screen.getByText(FOOTER)).toBeTruthy();
  });

  it("filters as the user types and keeps the snapshot's order", () => {
    const peers = [
      peer({ id: "1", name: "web", os: "linux" }),
      peer({ id: "2", name: "db", os: "Linux" }),
      peer({ id: "3", name: "phone", os: "iOS" }),
    ];
    renderTab(snapshot({ peers }));
    expect(search()!.getAttribute("type")).toBe("search");
    expect(document.activeElement).toBe(search());
    type("  LINUX ");
    expect(rowNames()).toEqual(["web", "db"]);
    expect(search()!.value).toBe("  LINUX ");
  });

  it("keeps the query through new snapshots and a spell without addresses", () => {
    const { rerenderWith } = renderTab(snapshot({ peers: [peer()] }));
    type("alp");
    rerenderWith(snapshot({ device: device({ ips: [] }), peers: [peer()] }));
    expect(search()).toBeNull();
    rerenderWith(snapshot({ peers: [peer(), peer({ id: "n2", name: "alps" })] }));
    expect(search()!.value).toBe("alp");
    expect(document.activeElement).toBe(search());
    expect(rowNames()).toEqual(["alpha", "alps"]);
  });
});

describe("a peer row", () => {
  const details = () => [...document.querySelectorAll("li.peer p.muted.small")].map((p) => p.textContent);

  it.each([
    ["online exit node without os or owner", peer({ os: "", owner: "", exitNode: true }), "online · exit node"],
    ["online ignores lastSeen", peer({ lastSeen: "2020-01-01T00:00:00Z" }), "linux · ann@example.com · online"],
    ["offline without lastSeen", peer({ online: false }), "linux · ann@example.com · offline"],
    ["offline with a lastSeen that is not a date", peer({ online: false, lastSeen: "soon" }), "linux · ann@example.com · offline"],
    // An owner's right-to-left override, left open, would lay out the words after it backwards.
    [
      "an owner that overrides direction",
      peer({ owner: "\u202Eann", exitNode: true }),
      "linux · \u2068\u202Eann\u2069 · online · exit node",
    ],
    ["an os that overrides direction", peer({ os: "\u202Dx", owner: "" }), "\u2068\u202Dx\u2069 · online"],
  ])("details: %s", (_name, p, text) => {
    renderTab(snapshot({ peers: [p] }));
    expect(details()).toEqual([text]);
  });

  it("shows how long ago an offline peer was seen", () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2025-06-01T12:00:00Z") });
    renderTab(snapshot({ peers: [peer({ online: false, lastSeen: "2025-06-01T11:50:00Z" })] }));
    expect(details()).toEqual(["linux · ann@example.com · seen 10 min ago"]);
  });

  it("marks online and offline peers by class", () => {
    renderTab(snapshot({ peers: [peer({ id: "a" }), peer({ id: "b", online: false })] }));
    const rows = [...document.querySelectorAll("li")];
    expect(rows.map((li) => li.className)).toEqual(["peer", "peer offline"]);
    expect(rows.map((li) => li.querySelector("span")!.className)).toEqual(["dot connected", "dot"]);
  });

  it("copies the DNS name, or the name when there is none, and the preferred address", () => {
    const { copy } = renderTab(
      snapshot({
        peers: [
          peer({ id: "a", name: "alpha", dnsName: "alpha.example.net", ips: ["fd7a::2", "100.64.0.2"] }),
          peer({ id: "b", name: "beta", dnsName: "", ips: ["fd7a::3"] }),
          peer({ id: "c", name: "gamma", ips: [] }),
        ],
      }),
    );
    fireEvent.click(screen.getByText("alpha"));
    fireEvent.click(screen.getByText("beta"));
    fireEvent.click(screen.getByText("100.64.0.2"));
    fireEvent.click(screen.getByText("fd7a::3"));
    expect(copy.mock.calls).toEqual([["alpha.example.net"], ["beta"], ["100.64.0.2"], ["fd7a::3"]]);
    expect(screen.getByText("alpha").getAttribute("title")).toBe("alpha.example.net");
    expect(screen.getByText("beta").hasAttribute("title")).toBe(false);
    expect(screen.getAllByTitle("Copy address")).toHaveLength(2);
  });

  it("keys a peer without id by its DNS name", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderTab(snapshot({ peers: [peer({ id: "", dnsName: "a.net" }), peer({ id: "", dnsName: "b.net" })] }));
    expect(rowNames()).toHaveLength(2);
    // React complains about duplicate or missing keys on console.error.
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("renders names and owners as text only", () => {
    const evil = "<script>window.hacked = 1</script><b>x</b>";
    renderTab(snapshot({ peers: [peer({ name: evil, owner: evil, os: evil, dnsName: evil })] }));
    expect(document.querySelector("li b, li script")).toBeNull();
    expect(rowNames()).toEqual([evil]);
  });
});
