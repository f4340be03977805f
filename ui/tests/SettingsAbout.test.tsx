import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AboutTab } from "../src/AboutTab";
import type { Run } from "../src/props";
import { SettingsTab } from "../src/SettingsTab";
import type { Snapshot } from "../src/types";
import { type FakeShell, flush, installFakeShell } from "./fakeShell";
import { settings, snapshot, unreachable } from "./snapshots";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const run: Run = (action) => async () => {
  await action().catch(() => undefined);
};

interface Row {
  label: string;
  checked: boolean;
  disabled: boolean;
}

function rows(): Row[] {
  return [...document.querySelectorAll("label")].map((l) => {
    const input = l.querySelector("input")!;
    expect(l.className).toBe(input.disabled ? "toggle disabled" : "toggle");
    return { label: l.querySelector(".strong")!.textContent!, checked: input.checked, disabled: input.disabled };
  });
}

const line = () => [...document.querySelectorAll(".card > p.muted.small")].map((p) => p.textContent);

describe("Settings rows", () => {
  const LAUNCH = "Launch at login";
  const ROUTES = "Accept routes";
  const DNS = "Use MagicDNS";
  const STAY = "Stay connected when signed out";
  const NO_SETTINGS = "Network settings are available once the service is running.";

  it.each<[string, Snapshot | null, boolean, boolean | null, Row[], string[]]>([
    [
      "before the first snapshot, before autostart answers",
      null,
      false,
      null,
      [
        { label: LAUNCH, checked: false, disabled: true },
        { label: ROUTES, checked: false, disabled: true },
        { label: DNS, checked: false, disabled: true },
      ],
      [NO_SETTINGS],
    ],
    [
      "unreachable daemon",
      unreachable(),
      false,
      true,
      [
        { label: LAUNCH, checked: true, disabled: false },
        { label: ROUTES, checked: false, disabled: true },
        { label: DNS, checked: false, disabled: true },
      ],
      [NO_SETTINGS],
    ],
    [
      "settings present with the default server empty",
      snapshot({ settings: settings({ acceptRoutes: true, magicDns: false }) }),
      false,
      false,
      [
        { label: LAUNCH, checked: false, disabled: false },
        { label: ROUTES, checked: true, disabled: false },
        { label: DNS, checked: false, disabled: false },
      ],
      [],
    ],
    [
      // Busy locks the network rows but never the launch-at-login row.
      "busy, control URL shown unchanged",
      snapshot({ settings: settings({ controlUrl: "https://Ctl.Example.org/" }) }),
      true,
      true,
      [
        { label: LAUNCH, checked: true, disabled: false },
        { label: ROUTES, checked: false, disabled: true },
        { label: DNS, checked: true, disabled: true },
      ],
      ["Control server: https://Ctl.Example.org/"],
    ],
    [
      "stay-connected row without settings",
      unreachable({ unattendedSupported: true }),
      false,
      false,
      [
        { label: LAUNCH, checked: false, disabled: false },
        { label: ROUTES, checked: false, disabled: true },
        { label: DNS, checked: false, disabled: true },
        { label: STAY, checked: false, disabled: true },
      ],
      [NO_SETTINGS],
    ],
    [
      "stay-connected row with settings",
      snapshot({ unattendedSupported: true, settings: settings({ unattended: true, controlUrl: "https://c" }) }),
      false,
      false,
      [
        { label: LAUNCH, checked: false, disabled: false },
        { label: ROUTES, checked: false, disabled: false },
        { label: DNS, checked: true, disabled: false },
        { label: STAY, checked: true, disabled: false },
      ],
      ["Control server: https://c"],
    ],
  ])("%s", async (_name, snap, busy, autostart, expected, lines) => {
    render(<SettingsTab snap={snap} busy={busy} run={run} />);
    await flush();
    if (autostart !== null) shell.resolve("autostart_enabled", autostart);
    await flush();
    expect(rows()).toEqual(expected);
    expect(line()).toEqual(lines);
  });

  it("treats a failed autostart_enabled as off, quietly", async () => {
    render(<SettingsTab snap={null} busy={false} run={run} />);
    await flush();
    shell.reject("autostart_enabled", "HOME is not set");
    await flush();
    expect(rows()[0]).toEqual({ label: "Launch at login", checked: false, disabled: false });
    expect(screen.queryByText("HOME is not set")).toBeNull();
  });
});

describe("About tab", () => {
  const paragraphs = () => [...document.querySelectorAll(".card p")].map((p) => p.textContent);

  it.each<[string, Snapshot | null, string]>([
    ["before the first snapshot", null, "Service: …"],
    ["daemon version", snapshot({ version: "1.80.0" }), "Service: 1.80.0"],
    ["unreachable", unreachable(), "Service: not running"],
    ["reachable without a version", snapshot({ version: "", state: "unavailable" }), "Service: …"],
  ])("service line %s", (_name, snap, text) => {
    render(<AboutTab snap={snap} />);
    expect(paragraphs()[2]).toBe(text);
  });

  it("asks version then notice, and shows the notice as plain text", async () => {
    render(<AboutTab snap={null} />);
    await flush();
    expect(shell.calls.map((c) => c.cmd)).toEqual(["plugin:app|version", "notice"]);
    expect(paragraphs()[0]).toBe("Vevodivo Rurored ");
    expect(paragraphs()[1]).toBe("Menu-bar client for Vevodivo Networking · vevodivo.net");
    expect(document.querySelector("pre.notice-text")!.textContent).toBe("");
    const notice = "Vevodivo Rurored\n\nCopyright <b>maker</b>\n\nBSD 3-Clause";
    shell.resolve("notice", notice);
    shell.resolve("plugin:app|version", __APP_VERSION__);
    await flush();
    expect(paragraphs()[0]).toBe(`Vevodivo Rurored ${__APP_VERSION__}`);
    expect(document.querySelector("pre.notice-text")!.textContent).toBe(notice);
    expect(document.querySelector("pre b")).toBeNull();
  });

  it("ignores failures of both requests", async () => {
    render(<AboutTab snap={null} />);
    await flush();
    shell.reject("plugin:app|version", "Command not allowed");
    shell.reject("notice", "no");
    await flush();
    expect(paragraphs()[0]).toBe("Vevodivo Rurored ");
    expect(document.querySelector("pre.notice-text")!.textContent).toBe("");
  });
});
