// The engine's golden snapshots (tests/golden/snapshots at the top of the tree, written by its
// C++ tests): each file has the page's Snapshot shape, key for key and in order, and the page
// renders it on every tab without an error. A change of either side fails the other's tests.
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../src/App";
import type { Device, Peer, Settings, Snapshot } from "../src/types";
import { type FakeShell, flush, installFakeShell } from "./fakeShell";

declare global {
  interface ImportMeta {
    glob(
      pattern: string,
      options: { eager: true; query: "?raw"; import: "default" },
    ): Record<string, string>;
  }
}

const files = import.meta.glob("../../tests/golden/snapshots/*.json", {
  eager: true,
  query: "?raw",
  import: "default",
});

type Check = (value: unknown) => boolean;

const text: Check = (v) => typeof v === "string";
const bool: Check = (v) => typeof v === "boolean";
const integer: Check = (v) => Number.isInteger(v);
const nullable = (check: Check): Check => (v) => v === null || check(v);
const list = (check: Check): Check => (v) => Array.isArray(v) && v.every(check);

// A check per key of T: the type makes the list complete, the literal's order is the wire order.
function record<T>(checks: { [K in keyof T]-?: Check }): Check {
  const keys = Object.keys(checks);
  return (v) => {
    if (typeof v !== "object" || v === null || Array.isArray(v)) return false;
    const value = v as Record<string, unknown>;
    return (
      JSON.stringify(Object.keys(value)) === JSON.stringify(keys) &&
      keys.every((k) => (checks as Record<string, Check>)[k](value[k]))
    );
  };
}

const device = record<Device>({
  name: text,
  dnsName: text,
  ips: list(text),
  os: text,
  keyExpiry: nullable(text),
  keyExpiryDays: nullable(integer),
});

const peer = record<Peer>({
  id: text,
  name: text,
  dnsName: text,
  ips: list(text),
  os: text,
  online: bool,
  exitNode: bool,
  exitNodeOption: bool,
  lastSeen: nullable(text),
  owner: text,
});

const settings = record<Settings>({
  controlUrl: text,
  controlUrlForeign: bool,
  unattended: bool,
  acceptRoutes: bool,
  magicDns: bool,
  wantRunning: bool,
});

const SNAPSHOT_CHECKS: { [K in keyof Snapshot]-?: Check } = {
  reachable: bool,
  state: text,
  backendState: text,
  error: nullable(text),
  socket: text,
  version: text,
  device: nullable(device),
  networkName: text,
  magicDnsSuffix: text,
  peers: list(peer),
  exitNodeId: text,
  settings: nullable(settings),
  health: list(text),
  conflict: nullable(text),
  unattendedSupported: bool,
};
const snapshotShape = record<Snapshot>(SNAPSHOT_CHECKS);

const golden = Object.entries(files)
  .map(([path, body]) => ({ name: path.slice(path.lastIndexOf("/") + 1), body }))
  .sort((a, b) => a.name.localeCompare(b.name));

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("golden snapshots of the engine", () => {
  it("are there, the initial one included", () => {
    expect(golden.map((g) => g.name)).toContain("initial.json");
    expect(golden.length).toBeGreaterThan(5);
  });

  it("list all fifteen keys of the page's Snapshot", () => {
    expect(Object.keys(SNAPSHOT_CHECKS)).toHaveLength(15);
  });

  it.each(golden)("$name has the page's Snapshot shape", ({ body }) => {
    const parsed: unknown = JSON.parse(body);
    expect(Object.keys(parsed as object)).toEqual(Object.keys(SNAPSHOT_CHECKS));
    for (const [key, check] of Object.entries(SNAPSHOT_CHECKS)) {
      expect(check((parsed as Record<string, unknown>)[key]), key).toBe(true);
    }
    expect(snapshotShape(parsed)).toBe(true);
  });

  it.each(golden)("$name renders on every tab without an error", async ({ body }) => {
    const errors = vi.spyOn(console, "error");
    const snapshot = JSON.parse(body) as Snapshot;
    render(<App />);
    await flush();
    shell.resolve("get_snapshot", snapshot);
    shell.emit("status-changed", snapshot);
    await flush();
    const pill = document.querySelector(".pill");
    expect(pill?.className).toBe(`pill ${snapshot.state}`);
    for (const tab of screen.getAllByRole("tab")) {
      fireEvent.click(tab);
      await flush();
      expect(tab.getAttribute("aria-selected")).toBe("true");
    }
    expect(errors).not.toHaveBeenCalled();
  });
});
