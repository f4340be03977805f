// Each control of the tabs, through App and the bridge, to the command and
// arguments the shell receives.
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../src/App";
import type { Snapshot } from "../src/types";
import { type FakeShell, flush, installFakeShell } from "./fakeShell";
import { device, peer, settings, snapshot } from "./snapshots";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

async function showing(snap: Snapshot, tabName?: string) {
  render(<App />);
  await flush();
  shell.resolve("get_snapshot", snap);
  shell.resolve("refresh", snap);
  await flush();
  if (tabName) fireEvent.click(screen.getByRole("tab", { name: new RegExp(tabName) }));
  await flush();
}

const lastCall = () => shell.calls.filter((c) => !c.cmd.startsWith("plugin:")).at(-1);
const foreign = settings({ controlUrl: "https://ctl.example.org", controlUrlForeign: true });

describe("Status tab buttons", () => {
  it.each([
    ["Disconnect", snapshot(), "disconnect", {}],
    ["Rurored", snapshot({ state: "disconnected" }), "rurored", {}],
    ["Sign in with Vevodivo SSO", snapshot({ state: "needs-login" }), "sign_in", {}],
    ["Open sign-in page again", snapshot({ state: "signing-in" }), "sign_in", {}],
    ["Re-authenticate…", snapshot({ device: device({ keyExpiryDays: 3 }) }), "sign_in", {}],
    ["Switch to Vevodivo Networking", snapshot({ settings: foreign }), "sign_in", { resetControl: true }],
    ["Open admin", snapshot(), "open_admin", {}],
    ["Sign out", snapshot(), "log_out", {}],
    ["100.64.0.1", snapshot(), "copy_text", { text: "100.64.0.1" }],
  ])("%s", async (name, snap, cmd, args) => {
    await showing(snap);
    fireEvent.click(screen.getByRole("button", { name }));
    await flush();
    expect(lastCall()).toMatchObject({ cmd, args });
  });
});

describe("the exit-node selector", () => {
  const peers = [
    peer({ id: "a", name: "alpha", exitNodeOption: true }),
    peer({ id: "b", name: "beta", exitNodeOption: true }),
  ];
  const select = () => screen.getByRole("combobox") as HTMLSelectElement;

  it("asks for the choice and snaps back until a snapshot carries it", async () => {
    await showing(snapshot({ peers }));
    fireEvent.change(select(), { target: { value: "b" } });
    await flush();
    expect(lastCall()).toMatchObject({ cmd: "set_exit_node", args: { id: "b" } });
    expect(select().value).toBe("");
    shell.resolve("set_exit_node", null);
    await flush();
    expect(select().value).toBe("");
    shell.emit("status-changed", snapshot({ peers, exitNodeId: "b" }));
    await flush();
    expect(select().value).toBe("b");
  });

  it("sends an empty id for None and stays on the exit node in use", async () => {
    await showing(snapshot({ peers, exitNodeId: "a" }));
    fireEvent.change(select(), { target: { value: "" } });
    await flush();
    expect(lastCall()).toMatchObject({ cmd: "set_exit_node", args: { id: "" } });
    expect(select().value).toBe("a");
  });
});

describe("Settings tab switches", () => {
  const toggle = (name: string) => screen.getByRole("switch", { name: new RegExp(name) }) as HTMLInputElement;

  it.each([
    ["Accept routes", "set_accept_routes", { on: true }],
    ["Use MagicDNS", "set_magic_dns", { on: false }],
    ["Stay connected when signed out", "set_unattended", { on: true }],
  ])("%s asks and waits for the snapshot", async (name, cmd, args) => {
    await showing(snapshot({ unattendedSupported: true }), "Settings");
    const before = toggle(name).checked;
    fireEvent.click(toggle(name));
    await flush();
    expect(lastCall()).toMatchObject({ cmd, args });
    expect(toggle(name).checked).toBe(before);
    expect(toggle(name).disabled).toBe(true);
    shell.reject(cmd, "refused");
    await flush();
    expect(toggle(name).checked).toBe(before);
    expect(screen.getByRole("alert").textContent).toBe("refused");
  });

  it("launch at login follows the answer of set_autostart, not the click", async () => {
    await showing(snapshot(), "Settings");
    shell.resolve("autostart_enabled", false);
    await flush();
    fireEvent.click(toggle("Launch at login"));
    await flush();
    expect(lastCall()).toMatchObject({ cmd: "set_autostart", args: { on: true } });
    expect(toggle("Launch at login").checked).toBe(false);
    shell.resolve("set_autostart", false);
    await flush();
    expect(toggle("Launch at login").checked).toBe(false);
    fireEvent.click(toggle("Launch at login"));
    shell.resolve("set_autostart", true);
    await flush();
    expect(toggle("Launch at login").checked).toBe(true);
  });

  it("drops a set_autostart answer that arrives after the tab was left", async () => {
    await showing(snapshot(), "Settings");
    shell.resolve("autostart_enabled", false);
    await flush();
    fireEvent.click(toggle("Launch at login"));
    fireEvent.click(screen.getByRole("tab", { name: "About" }));
    fireEvent.click(screen.getByRole("tab", { name: "Settings" }));
    await flush();
    expect(toggle("Launch at login").disabled).toBe(true);
    shell.resolve("autostart_enabled", false);
    shell.reject("set_autostart", "cannot write the entry");
    await flush();
    expect(toggle("Launch at login").checked).toBe(false);
    expect(toggle("Launch at login").disabled).toBe(false);
    expect(screen.getByRole("alert").textContent).toBe("cannot write the entry");
  });

  it("keeps a late success of the old tab out of the new one", async () => {
    await showing(snapshot(), "Settings");
    shell.resolve("autostart_enabled", false);
    await flush();
    fireEvent.click(toggle("Launch at login"));
    fireEvent.click(screen.getByRole("tab", { name: "About" }));
    fireEvent.click(screen.getByRole("tab", { name: "Settings" }));
    await flush();
    shell.resolve("autostart_enabled", false);
    await flush();
    shell.resolve("set_autostart", true);
    await flush();
    expect(toggle("Launch at login").checked).toBe(false);
  });
});
