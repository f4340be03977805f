import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App, TOAST_MS } from "../src/App";
import { type FakeShell, flush, installFakeShell } from "./fakeShell";
import { peer, snapshot, unreachable } from "./snapshots";

let shell: FakeShell;

// Vitest runs in Node; the page's own types know nothing of it.
const nodeProcess = (globalThis as unknown as { process: NodeEvents }).process;
interface NodeEvents {
  on(event: "unhandledRejection", listener: (reason: unknown) => void): void;
  off(event: "unhandledRejection", listener: (reason: unknown) => void): void;
}

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function mount(strict = false) {
  const view = render(strict ? <StrictMode><App /></StrictMode> : <App />);
  await flush();
  return view;
}

const pill = () => document.querySelector(".pill") as HTMLElement;
const errorLine = () => screen.queryByRole("alert");
const tab = (name: RegExp) => screen.getByRole("tab", { name });

describe("start-up", () => {
  it("shows the frame before the first snapshot", async () => {
    await mount();
    expect(pill().className).toBe("pill unavailable");
    expect(pill().textContent).toBe("…");
    expect(tab(/Status/).getAttribute("aria-selected")).toBe("true");
    expect(tab(/Devices/).querySelector(".count")).toBeNull();
    expect(screen.getByText("Checking the Vevodivo Networking service…")).toBeTruthy();
  });

  it("asks get_snapshot and refresh at once and subscribes to both events", async () => {
    await mount();
    expect(shell.commands()).toEqual(["get_snapshot", "refresh"]);
    expect(shell.calls.filter((c) => !c.cmd.startsWith("plugin:")).map((c) => c.args)).toEqual([{}, {}]);
    expect(shell.live("status-changed")).toBe(1);
    expect(shell.live("navigate")).toBe(1);
  });

  it("keeps exactly one live subscription per event under StrictMode", async () => {
    const view = await mount(true);
    expect(shell.live("status-changed")).toBe(1);
    expect(shell.live("navigate")).toBe(1);
    shell.emit("status-changed", snapshot({ state: "disconnected" }));
    await flush();
    expect(pill().textContent).toBe("Disconnected");
    view.unmount();
    await flush();
    expect(shell.live("status-changed")).toBe(0);
    expect(shell.live("navigate")).toBe(0);
  });

  it("shows whatever snapshot arrives last, older or not", async () => {
    await mount();
    shell.emit("status-changed", snapshot({ state: "starting" }));
    await flush();
    expect(pill().textContent).toBe("Ruroreding…");
    shell.resolve("refresh", snapshot({ state: "connected" }));
    await flush();
    expect(pill().className).toBe("pill connected");
    shell.resolve("get_snapshot", unreachable());
    await flush();
    expect(pill().textContent).toBe("Service not running");
  });

  it("shows a failed get_snapshot unchanged and drops a failed refresh", async () => {
    await mount();
    shell.reject("refresh", "refresh failed");
    shell.reject("get_snapshot", "foreign-control-url: keep me");
    await flush();
    expect(errorLine()?.textContent).toBe("foreign-control-url: keep me");
  });

  it("ends subscriptions that register only after unmount", async () => {
    shell = installFakeShell({ holdListen: true });
    const view = await mount();
    view.unmount();
    shell.resolve("plugin:event|listen", undefined);
    shell.resolve("plugin:event|listen", undefined);
    await flush();
    const unlistens = shell.calls.filter((c) => c.cmd === "plugin:event|unlisten").map((c) => c.args.event);
    expect(unlistens).toEqual(["status-changed", "navigate"]);
    expect(shell.live("status-changed") + shell.live("navigate")).toBe(0);
  });

  it("lets a refused subscription go quietly, without an unhandled rejection", async () => {
    const unhandled: unknown[] = [];
    const note = (reason: unknown) => void unhandled.push(reason);
    nodeProcess.on("unhandledRejection", note);
    try {
      shell = installFakeShell({ holdListen: true });
      const view = await mount();
      shell.reject("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
      shell.reject("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
      shell.resolve("get_snapshot", snapshot());
      await flush();
      // Node reports a rejection without a handler once the task ends.
      await new Promise((done) => setTimeout(done, 0));
      expect(unhandled).toEqual([]);
      expect(errorLine()).toBeNull();
      expect(pill().textContent).toBe("Ruroreded");
      view.unmount();
      await flush();
      expect(shell.calls.filter((c) => c.cmd === "plugin:event|unlisten")).toEqual([]);
    } finally {
      nodeProcess.off("unhandledRejection", note);
    }
  });

  const unlistened = () => shell.calls.filter((c) => c.cmd === "plugin:event|unlisten").map((c) => c.args.event);
  const transition = (type: "pagehide" | "pageshow", persisted: boolean) =>
    act(() => void window.dispatchEvent(new PageTransitionEvent(type, { persisted })));

  it("ends both subscriptions when the document is hidden, without an unmount", async () => {
    const view = await mount();
    transition("pagehide", false);
    await flush();
    expect(unlistened()).toEqual(["status-changed", "navigate"]);
    expect(shell.live("status-changed") + shell.live("navigate")).toBe(0);
    // The unmount that may follow asks nothing more.
    view.unmount();
    await flush();
    expect(unlistened()).toEqual(["status-changed", "navigate"]);
  });

  it("ends, on pagehide, subscriptions that register only afterwards", async () => {
    shell = installFakeShell({ holdListen: true });
    await mount();
    transition("pagehide", false);
    shell.resolve("plugin:event|listen", undefined);
    shell.resolve("plugin:event|listen", undefined);
    await flush();
    expect(unlistened()).toEqual(["status-changed", "navigate"]);
    expect(shell.live("status-changed") + shell.live("navigate")).toBe(0);
  });

  it("follows again, and catches up, when brought back from the back-forward cache", async () => {
    const view = await mount();
    shell.resolve("get_snapshot", snapshot());
    shell.resolve("refresh", snapshot());
    await flush();
    transition("pagehide", true);
    await flush();
    transition("pageshow", true);
    await flush();
    expect(shell.live("status-changed")).toBe(1);
    expect(shell.live("navigate")).toBe(1);
    expect(shell.commands()).toEqual(["get_snapshot", "refresh", "refresh"]);
    shell.resolve("refresh", snapshot({ state: "disconnected" }));
    await flush();
    expect(pill().textContent).toBe("Disconnected");
    shell.emit("status-changed", snapshot({ state: "starting" }));
    await flush();
    expect(pill().textContent).toBe("Ruroreding…");
    view.unmount();
    await flush();
    expect(shell.live("status-changed") + shell.live("navigate")).toBe(0);
  });

  it("takes an ordinary pageshow as nothing new", async () => {
    await mount();
    transition("pageshow", false);
    await flush();
    expect(shell.commands()).toEqual(["get_snapshot", "refresh"]);
    expect(shell.live("status-changed")).toBe(1);
    expect(shell.live("navigate")).toBe(1);
  });

  it("drops answers and events that arrive after unmount", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const view = await mount();
    view.unmount();
    shell.emit("status-changed", snapshot());
    shell.resolve("get_snapshot", snapshot());
    shell.reject("refresh", "late");
    await flush();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe("the tab bar", () => {
  it("counts online peers, 0 included, and hides the count without peers", async () => {
    await mount();
    shell.emit("status-changed", snapshot({ peers: [peer({ online: false }), peer({ id: "n2", online: false })] }));
    await flush();
    expect(tab(/Devices/).querySelector(".count")?.textContent).toBe("0");
    shell.emit("status-changed", snapshot({ peers: [peer(), peer({ id: "n2", online: false })] }));
    await flush();
    expect(tab(/Devices/).querySelector(".count")?.textContent).toBe("1");
    shell.emit("status-changed", snapshot({ peers: [] }));
    await flush();
    expect(tab(/Devices/).querySelector(".count")).toBeNull();
  });

  it.each([
    ["about", "About"],
    ["peers", "Devices"],
    ["settings", "Settings"],
    ["devices", null],
    ["About", null],
    ["", null],
    [null, null],
    [3, null],
    ["constructor", null],
  ])("navigate %j", async (payload, selected) => {
    await mount();
    shell.emit("navigate", payload);
    await flush();
    const active = screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true");
    expect(active?.firstChild?.textContent).toBe(selected ?? "Status");
    expect(active?.className).toBe("tab active");
  });

  it("resets a tab's own state on return but keeps the error line", async () => {
    await mount();
    shell.resolve("get_snapshot", snapshot({ peers: [peer()] }));
    shell.reject("refresh", "x");
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Open admin" }));
    shell.reject("open_admin", "no browser");
    await flush();
    fireEvent.click(tab(/Devices/));
    fireEvent.change(screen.getByPlaceholderText("Search devices"), { target: { value: "alp" } });
    fireEvent.click(tab(/Settings/));
    fireEvent.click(tab(/Devices/));
    expect((screen.getByPlaceholderText("Search devices") as HTMLInputElement).value).toBe("");
    expect(errorLine()?.textContent).toBe("no browser");
  });
});

describe("runAction", () => {
  async function connected() {
    await mount();
    shell.resolve("get_snapshot", snapshot());
    await flush();
  }

  it("sets busy while running and drops the result", async () => {
    await connected();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    await flush();
    expect(screen.getByRole("button", { name: "Disconnect" })).toHaveProperty("disabled", true);
    shell.resolve("disconnect", { state: "disconnected" });
    await flush();
    expect(screen.getByRole("button", { name: "Disconnect" })).toHaveProperty("disabled", false);
    expect(pill().textContent).toBe("Ruroreded");
  });

  it.each([
    ["strips the foreign-server code", "foreign-control-url:  Switch first.", "Switch first."],
    ["shows other texts unchanged", "permission denied", "permission denied"],
    ["shows nothing for a code alone", "foreign-control-url: ", null],
  ])("%s", async (_name, rejection, shown) => {
    await connected();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    shell.reject("disconnect", rejection);
    await flush();
    expect(errorLine()?.textContent ?? null).toBe(shown);
    expect(screen.getByRole("button", { name: "Disconnect" })).toHaveProperty("disabled", false);
  });

  it("clears the error line when the next action starts, not before", async () => {
    await connected();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    shell.reject("disconnect", "failed");
    await flush();
    shell.emit("status-changed", snapshot());
    await flush();
    expect(errorLine()?.textContent).toBe("failed");
    fireEvent.click(screen.getByRole("button", { name: "Open admin" }));
    await flush();
    expect(errorLine()).toBeNull();
  });

  it("clears busy when the first of two overlapping actions ends", async () => {
    await connected();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    fireEvent.click(screen.getByRole("button", { name: "Open admin" }));
    shell.resolve("open_admin", null);
    await flush();
    expect(screen.getByRole("button", { name: "Disconnect" })).toHaveProperty("disabled", false);
    expect(shell.calls.find((c) => c.cmd === "disconnect")?.settled).toBe(false);
  });
});

describe("copy and the toast", () => {
  async function withDevice() {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await mount();
    shell.resolve("get_snapshot", snapshot());
    await flush();
  }
  const copyAddress = async () => {
    fireEvent.click(screen.getByTitle("Copy address"));
    await flush();
  };
  const toast = () => document.querySelector(".toast")?.textContent ?? null;

  it("shows one toast for the same text twice, gone TOAST_MS after the first", async () => {
    await withDevice();
    await copyAddress();
    shell.resolve("copy_text", null);
    await flush();
    expect(shell.calls.find((c) => c.cmd === "copy_text")?.args).toEqual({ text: "100.64.0.1" });
    expect(toast()).toBe("Copied 100.64.0.1");
    act(() => vi.advanceTimersByTime(1000));
    await copyAddress();
    shell.resolve("copy_text", null);
    await flush();
    act(() => vi.advanceTimersByTime(TOAST_MS - 1000 - 1));
    expect(toast()).toBe("Copied 100.64.0.1");
    act(() => vi.advanceTimersByTime(1));
    expect(toast()).toBeNull();
  });

  it("gives a new text a full TOAST_MS", async () => {
    await withDevice();
    await copyAddress();
    shell.resolve("copy_text", null);
    await flush();
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.click(tab(/Devices/));
    shell.emit("status-changed", snapshot({ peers: [peer({ dnsName: "" })] }));
    await flush();
    fireEvent.click(screen.getByText("alpha"));
    shell.resolve("copy_text", null);
    await flush();
    expect(toast()).toBe("Copied alpha");
    act(() => vi.advanceTimersByTime(TOAST_MS - 1));
    expect(toast()).toBe("Copied alpha");
    act(() => vi.advanceTimersByTime(1));
    expect(toast()).toBeNull();
  });

  it("shows a failed copy unchanged without touching busy", async () => {
    await withDevice();
    await copyAddress();
    shell.reject("copy_text", "foreign-control-url: no clipboard");
    await flush();
    expect(errorLine()?.textContent).toBe("foreign-control-url: no clipboard");
    expect(toast()).toBeNull();
    expect(screen.getByRole("button", { name: "Disconnect" })).toHaveProperty("disabled", false);
  });

  it("leaves an error in place on success", async () => {
    await withDevice();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    shell.reject("disconnect", "failed");
    await flush();
    await copyAddress();
    shell.resolve("copy_text", null);
    await flush();
    expect(within(document.body).getByRole("alert").textContent).toBe("failed");
  });
});
