// What a keyboard and a screen reader get of the frame: a tab list that the
// arrows, Home and End move through, the panel tied to its tab, live regions
// for the pill and the toast, and names that read as words.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { App } from "../src/App";
import { TABS, tabForKey } from "../src/TabBar";
import { type FakeShell, flush, installFakeShell } from "./fakeShell";
import { peer, snapshot } from "./snapshots";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

async function mount(snap = snapshot()) {
  render(<App />);
  await flush();
  shell.resolve("get_snapshot", snap);
  await flush();
}

const tabs = () => screen.getAllByRole("tab");
const selected = () => tabs().find((t) => t.getAttribute("aria-selected") === "true")!;
const label = (el: Element) => el.firstChild?.textContent;

describe("tabForKey", () => {
  it.each([
    { name: "right arrow to the next", key: "ArrowRight", index: 1, want: 2 },
    { name: "right arrow wraps to the first", key: "ArrowRight", index: 3, want: 0 },
    { name: "left arrow to the previous", key: "ArrowLeft", index: 2, want: 1 },
    { name: "left arrow wraps to the last", key: "ArrowLeft", index: 0, want: 3 },
    { name: "Home to the first", key: "Home", index: 2, want: 0 },
    { name: "End to the last", key: "End", index: 1, want: 3 },
    // A horizontal tab list leaves the vertical arrows to the page.
    { name: "down arrow moves nothing", key: "ArrowDown", index: 1, want: null },
    { name: "Enter moves nothing", key: "Enter", index: 1, want: null },
  ])("$name", ({ key, index, want }) => {
    expect(tabForKey(key, index, 4)).toBe(want);
  });
});

describe("the tab list", () => {
  it("ties the selected tab and the panel to each other, and only that tab is in the Tab order", async () => {
    await mount();
    for (const t of TABS) {
      fireEvent.click(screen.getByRole("tab", { name: new RegExp(`^${t.label}`) }));
      const panel = screen.getByRole("tabpanel");
      expect(label(selected())).toBe(t.label);
      expect(selected().getAttribute("aria-controls")).toBe(panel.id);
      expect(panel.getAttribute("aria-labelledby")).toBe(selected().id);
      expect(panel.getAttribute("tabindex")).toBe("0");
      expect(tabs().map((b) => b.getAttribute("tabindex"))).toEqual(
        TABS.map((x) => (x.id === t.id ? "0" : "-1")),
      );
      expect(tabs().filter((b) => b.hasAttribute("aria-controls"))).toEqual([selected()]);
    }
    expect(new Set(tabs().map((b) => b.id)).size).toBe(TABS.length);
  });

  it.each([
    { name: "right arrow selects the next", start: "Status", keys: ["ArrowRight"], want: "Devices" },
    { name: "right arrow wraps", start: "About", keys: ["ArrowRight"], want: "Status" },
    { name: "left arrow wraps", start: "Status", keys: ["ArrowLeft"], want: "About" },
    { name: "End then Home", start: "Devices", keys: ["End", "Home"], want: "Status" },
    { name: "End", start: "Status", keys: ["End"], want: "About" },
    { name: "through all four and back", start: "Status", keys: Array(4).fill("ArrowRight"), want: "Status" },
  ])("$name, and the focus stays on the selected tab", async ({ start, keys, want }) => {
    await mount(snapshot({ peers: [peer()] }));
    const first = screen.getByRole("tab", { name: new RegExp(`^${start}`) });
    fireEvent.click(first);
    first.focus();
    for (const key of keys) fireEvent.keyDown(document.activeElement!, { key });
    await flush();
    expect(label(selected())).toBe(want);
    // The Devices tab's search box takes the focus on a click, never from a key.
    expect(document.activeElement).toBe(selected());
    expect(screen.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe(selected().id);
  });

  it("leaves the selection to the page for keys with a modifier and for other keys", async () => {
    await mount();
    const status = selected();
    status.focus();
    for (const init of [
      { key: "ArrowRight", altKey: true },
      { key: "ArrowRight", ctrlKey: true },
      { key: "ArrowRight", shiftKey: true },
      { key: "ArrowDown" },
      { key: "a" },
    ]) {
      expect(fireEvent.keyDown(status, init)).toBe(true);
    }
    expect(selected()).toBe(status);
    expect(fireEvent.keyDown(status, { key: "End" })).toBe(false);
  });

  it("still opens the Devices tab with the focus in its search box on a click", async () => {
    await mount();
    fireEvent.click(screen.getByRole("tab", { name: /^Devices/ }));
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Search devices"));
  });
});

describe("names that read as words", () => {
  it.each([
    { name: "two of three online", peers: [peer(), peer({ id: "2" }), peer({ id: "3", online: false })], want: "Devices, 2 online" },
    { name: "none online", peers: [peer({ online: false })], want: "Devices, 0 online" },
    { name: "no peers: no count", peers: [], want: "Devices" },
  ])("the Devices tab: $name", async ({ peers, want }) => {
    await mount(snapshot({ peers }));
    const devices = tabs()[1];
    expect(screen.getByRole("tab", { name: want })).toBe(devices);
    // What is drawn stays the label and the bare count.
    expect(devices.textContent).toBe(peers.length > 0 ? `Devices${peers.filter((p) => p.online).length}` : "Devices");
  });

  it("names each device's list item by the device's name", async () => {
    const peers = [peer({ id: "1", name: "build-box", os: "linux" }), peer({ id: "2", name: "phone", os: "iOS", online: false })];
    await mount(snapshot({ peers }));
    fireEvent.click(screen.getByRole("tab", { name: /^Devices/ }));
    const items = screen.getAllByRole("listitem");
    expect(items.map((li) => li.getAttribute("aria-label"))).toEqual(["build-box", "phone"]);
    expect(screen.getByRole("listitem", { name: "phone" })).toBe(items[1]);
    expect(within(items[1]).getByRole("button", { name: "phone" })).toBeTruthy();
  });
});

describe("live regions", () => {
  it("the pill is a status region whose text follows the snapshot", async () => {
    await mount();
    const pill = document.querySelector(".pill")!;
    expect(pill.getAttribute("role")).toBe("status");
    expect(pill.textContent).toBe("Ruroreded");
    const text = pill.lastChild;
    shell.emit("status-changed", snapshot({ state: "disconnected" }));
    await flush();
    // The same region, so that the change is read out rather than a new region, with a new text
    // node in it, which WebKit reports as an addition to the region.
    expect(document.querySelector(".pill")).toBe(pill);
    expect(pill.textContent).toBe("Disconnected");
    expect(pill.lastChild).not.toBe(text);
  });

  it("the toast is a status region, the error line an alert", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "100.64.0.1" }));
    shell.resolve("copy_text", null);
    await flush();
    const statuses = screen.getAllByRole("status");
    expect(statuses.map((s) => s.className)).toEqual(["pill connected", "toast"]);
    expect(statuses[1].textContent).toBe("Copied 100.64.0.1");
    const text = statuses[1].firstChild;
    fireEvent.click(screen.getByRole("button", { name: "100.64.0.1" }));
    shell.resolve("copy_text", null);
    await flush();
    expect(screen.getAllByRole("status")[1].firstChild).toBe(text);
    shell.emit("status-changed", snapshot({ device: { ...snapshot().device!, ips: ["100.64.0.9"] } }));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "100.64.0.9" }));
    shell.resolve("copy_text", null);
    await flush();
    expect(screen.getAllByRole("status")[1]).toBe(statuses[1]);
    expect(statuses[1].textContent).toBe("Copied 100.64.0.9");
    expect(statuses[1].firstChild).not.toBe(text);
    fireEvent.click(screen.getByRole("button", { name: "Open admin" }));
    shell.reject("open_admin", "no browser");
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("no browser");
  });
});
