// Loads the built page from dist/ in headless Chromium, under the page's
// content security policy, with a fake shell behind the bridge; walks the
// tabs, drives one action, checks the layout with long names, the keyboard
// and the accessibility tree, and saves screenshots of each tab in both schemes.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";
import { appVersion } from "../../scripts/version.mjs";
import { installFakeShell } from "./fakeShell.mjs";
import { EXPECTED_RULES, browserSnapshot, NO_DAEMON, NOTICE } from "./fixtures.mjs";
import { keyboardScenarios } from "./keyboard.mjs";
import { layoutScenarios } from "./layout.mjs";

const ROOT = new URL("../..", import.meta.url).pathname;
const DIST = join(ROOT, "dist");
const SHOTS = join(ROOT, "screenshots");
const POLICY = "default-src 'self'; img-src 'self' data:; connect-src ipc: http://ipc.localhost";
const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const WAIT_MS = 5000;
const VERSION = appVersion();

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };

// Like the shell: a file of dist/ when the path names one, else the document.
function serveDist() {
  const server = http.createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    let file = join(DIST, path);
    if (!file.startsWith(DIST + "/") || !existsSync(file) || !statSync(file).isFile()) file = join(DIST, "index.html");
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
      "Content-Security-Policy": POLICY,
      "Cache-Control": "no-store",
    });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(true);
    console.log(`ok   ${name}`);
  } catch (e) {
    results.push(false);
    console.log(`FAIL ${name}\n     ${String(e?.message ?? e).split("\n").join("\n     ")}`);
  }
}

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: got ${a}, want ${b}`);
}

// Collects what the page must never produce.
function watch(page, origin) {
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("request", (r) => {
    if (!r.url().startsWith(origin + "/")) problems.push(`request outside the page's origin: ${r.url()}`);
  });
  return problems;
}

async function open(context, origin, config) {
  const page = await context.newPage();
  await page.addInitScript(installFakeShell, config);
  const problems = watch(page, origin);
  await page.goto(origin + "/");
  return { page, problems };
}

const pillText = (page) => page.locator(".pill").innerText();

async function clickTab(page, label) {
  await page.getByRole("tab", { name: new RegExp(`^${label}`) }).click();
  await page.waitForFunction(
    (l) => document.querySelector('[role="tab"][aria-selected="true"]')?.firstChild?.textContent === l,
    label,
    { timeout: WAIT_MS },
  );
}

async function main() {
  if (!existsSync(join(DIST, "index.html"))) throw new Error("dist/ is missing: run npm run build first");
  const server = await serveDist();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = mkdtempSync(join(tmpdir(), "rurored-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 360, height: 480 },
    deviceScaleFactor: 1,
    colorScheme: "light",
  });
  try {
    await scenarios(context, origin);
  } finally {
    await context.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

async function scenarios(context, origin) {
  const config = { snapshot: browserSnapshot(Date.now()), notice: NOTICE, autostart: true, version: VERSION };
  const { page, problems } = await open(context, origin, config);

  await check("start-up: one snapshot request each, one subscription per event", async () => {
    await page.waitForFunction(() => document.querySelector(".pill")?.textContent === "Ruroreded", null, {
      timeout: WAIT_MS,
    });
    expectEqual(await page.evaluate(() => window.__fake.commands()), ["get_snapshot", "refresh"], "commands");
    expectEqual(
      await page.evaluate(() => [window.__fake.live("status-changed"), window.__fake.live("navigate")]),
      [1, 1],
      "live subscriptions",
    );
  });

  await check("document: one module script, one stylesheet, nothing inline", async () => {
    const shape = await page.evaluate(() => ({
      scripts: [...document.scripts].map((s) => `${s.type}|${s.hasAttribute("crossorigin")}|${s.src !== ""}`),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].length,
      inline: document.querySelectorAll("style, [style], script:not([src])").length,
      colorScheme: document.querySelector('meta[name="color-scheme"]')?.getAttribute("content"),
    }));
    expectEqual(shape, { scripts: ["module|true|true"], sheets: 1, inline: 0, colorScheme: "light dark" }, "shape");
  });

  await check("stylesheet: the rules in order, none merged", async () => {
    const rules = await page.evaluate(() =>
      [...document.styleSheets[0].cssRules].map((r) =>
        r instanceof CSSMediaRule ? [`@media ${r.conditionText}`, ...[...r.cssRules].map((x) => x.selectorText)] : r.selectorText,
      ),
    );
    expectEqual(rules, EXPECTED_RULES, "rules");
  });

  await check("Status tab shows the device and the exit-node selector", async () => {
    await page.getByText("laptop", { exact: true }).waitFor({ timeout: WAIT_MS });
    expectEqual(await page.getByTitle("Copy address").innerText(), "100.101.102.103", "address");
    expectEqual(await page.locator("select").inputValue(), "", "exit node");
  });

  await check("exit-node choice asks, and the selector waits for the snapshot", async () => {
    const select = page.locator("select");
    await select.selectOption("n1");
    await page.waitForFunction(() => window.__fake.commands().includes("set_exit_node"), null, { timeout: WAIT_MS });
    const args = await page.evaluate(() => window.__fake.calls.find((c) => c.cmd === "set_exit_node").args);
    expectEqual(args, { id: "n1" }, "arguments");
    expectEqual(await select.inputValue(), "", "selector before the event");
    await page.evaluate((snap) => window.__fake.emit("status-changed", { ...snap, exitNodeId: "n1" }), config.snapshot);
    await page.waitForFunction(() => document.querySelector("select").value === "n1", null, { timeout: WAIT_MS });
    await page.evaluate((snap) => window.__fake.emit("status-changed", snap), config.snapshot);
    await page.waitForFunction(() => document.querySelector("select").value === "", null, { timeout: WAIT_MS });
    await page.waitForFunction(() => !document.querySelector("select").disabled, null, { timeout: WAIT_MS });
  });

  await check("an action, then the pill follows the emitted event", async () => {
    await page.getByRole("button", { name: "Disconnect" }).click();
    await page.waitForFunction(() => window.__fake.commands().includes("disconnect"), null, { timeout: WAIT_MS });
    expectEqual(await pillText(page), "Ruroreded", "pill before the event");
    await page.evaluate((snap) => {
      window.__fake.emit("status-changed", { ...snap, state: "disconnected" });
    }, config.snapshot);
    await page.waitForFunction(() => document.querySelector(".pill")?.className === "pill disconnected", null, {
      timeout: WAIT_MS,
    });
    expectEqual(await pillText(page), "Disconnected", "pill after the event");
    await page.getByRole("button", { name: "Rurored" }).waitFor({ timeout: WAIT_MS });
    await page.evaluate((snap) => window.__fake.emit("status-changed", snap), config.snapshot);
    await page.getByRole("button", { name: "Disconnect" }).waitFor({ timeout: WAIT_MS });
  });

  await check("Devices tab: rows, search with focus, copy toast", async () => {
    await clickTab(page, "Devices");
    const search = page.getByPlaceholder("Search devices");
    if (!(await search.evaluate((el) => el === document.activeElement))) throw new Error("search box lacks focus");
    expectEqual(await page.locator("li.peer").count(), 4, "rows");
    await search.fill(" IOS ");
    expectEqual(await page.locator("li.peer").count(), 1, "rows matching ios");
    await search.fill("");
    await page.getByText("nas", { exact: true }).click();
    await page.locator(".toast").waitFor({ timeout: WAIT_MS });
    expectEqual(await page.locator(".toast").innerText(), "Copied nas.example.ts.net", "toast");
    await page.locator(".toast").waitFor({ state: "detached", timeout: WAIT_MS });
  });

  await check("Settings tab: switches from the snapshot and the autostart answer", async () => {
    await clickTab(page, "Settings");
    const launch = page.getByRole("switch", { name: /Launch at login/ });
    await page.waitForFunction(() => !document.querySelector('input[role="switch"]').disabled, null, {
      timeout: WAIT_MS,
    });
    expectEqual(await launch.isChecked(), true, "launch at login");
    expectEqual(await page.getByRole("switch", { name: /Use MagicDNS/ }).isChecked(), true, "MagicDNS");
    expectEqual(await page.getByRole("switch", { name: /Accept routes/ }).isChecked(), false, "accept routes");
  });

  await check("About tab: version, domain and notice", async () => {
    await clickTab(page, "About");
    await page.getByText(`Vevodivo Rurored ${VERSION}`).waitFor({ timeout: WAIT_MS });
    await page.getByText("Menu-bar client for Vevodivo Networking · vevodivo.net").waitFor({ timeout: WAIT_MS });
    await page.waitForFunction((n) => document.querySelector("pre.notice-text")?.textContent === n, NOTICE, {
      timeout: WAIT_MS,
    });
  });

  await check("navigate event selects a tab", async () => {
    await clickTab(page, "Status");
    await page.evaluate(() => window.__fake.emit("navigate", "about"));
    await page.waitForFunction(
      () => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === "About",
      null,
      { timeout: WAIT_MS },
    );
  });

  await check("colours follow the scheme", async () => {
    const colours = async () =>
      page.evaluate(() => ({
        body: getComputedStyle(document.body).backgroundColor,
        dot: getComputedStyle(document.querySelector(".pill .dot")).backgroundColor,
      }));
    await page.emulateMedia({ colorScheme: "dark" });
    expectEqual(await colours(), { body: "rgb(10, 20, 16)", dot: "rgb(31, 138, 91)" }, "dark");
    await page.emulateMedia({ colorScheme: "light" });
    expectEqual(await colours(), { body: "rgb(246, 248, 247)", dot: "rgb(31, 138, 91)" }, "light");
  });

  await check("screenshots of each tab, light and dark, at 360 by 480", async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const [label, name] of [["Status", "status"], ["Devices", "devices"], ["Settings", "settings"], ["About", "about"]]) {
        await clickTab(page, label);
        if (label === "About") await page.getByText(`Vevodivo Rurored ${VERSION}`).waitFor({ timeout: WAIT_MS });
        if (label === "Settings") {
          await page.waitForFunction(() => !document.querySelector('input[role="switch"]').disabled, null, {
            timeout: WAIT_MS,
          });
        }
        await page.mouse.move(0, 0);
        await page.screenshot({ path: join(SHOTS, `${name}-${scheme}.png`) });
      }
    }
  });

  await page.emulateMedia({ colorScheme: "light" });
  const shot = async (name) => {
    await page.mouse.move(0, 0);
    await page.screenshot({ path: join(SHOTS, `${name}-light.png`) });
  };
  await layoutScenarios({ page, config, check, expectEqual, clickTab, shot, WAIT_MS });
  await keyboardScenarios({ page, config, check, expectEqual, clickTab, WAIT_MS });

  await check("no policy violation, console error or foreign request", async () => {
    const violations = await page.evaluate(() => window.__fake.violations);
    expectEqual([...violations, ...problems], [], "problems");
  });

  await page.close();

  await check("no daemon on the machine: not running, with the help text", async () => {
    const alone = await open(context, origin, { ...config, snapshot: NO_DAEMON });
    await alone.page.emulateMedia({ colorScheme: "light" });
    await alone.page.getByText("The Vevodivo Networking service is not running.").waitFor({ timeout: WAIT_MS });
    const card = await alone.page.locator(".card.notice").evaluate((el) => [...el.children].map((p) => p.textContent));
    expectEqual(
      card,
      [
        "The Vevodivo Networking service is not running.",
        "Vevodivo Rurored controls the Vevodivo Networking service (derudarid) on this computer. Install it, or start it if it is installed; this window updates by itself once it answers.",
        "/run/vevodivo/derudarid.sock",
      ],
      "card",
    );
    expectEqual(await pillText(alone.page), "Service not running", "pill");
    const buttons = await alone.page.locator(".body button").allInnerTexts();
    expectEqual(buttons, ["Open admin"], "buttons");
    await alone.page.mouse.move(0, 0);
    await alone.page.screenshot({ path: join(SHOTS, "status-no-daemon-light.png") });
    await clickTab(alone.page, "About");
    await alone.page.getByText("Service: not running").waitFor({ timeout: WAIT_MS });
    await alone.page.close();
  });

  await check("leaving the page ends both subscriptions (pagehide)", async () => {
    const leaving = await open(context, origin, { ...config, keepLog: true });
    await leaving.page.waitForFunction(() => document.querySelector(".pill")?.textContent === "Ruroreded", null, {
      timeout: WAIT_MS,
    });
    const before = await leaving.page.evaluate(() => ({
      load: performance.timeOrigin,
      live: [...window.__fake.subscriptions].map(([eventId, s]) => ({ event: s.event, eventId })),
    }));
    // A real navigation: the page is hidden and unloaded, React never unmounts.
    await leaving.page.goto(origin + "/again");
    const unlistens = await leaving.page.evaluate(
      (load) =>
        JSON.parse(sessionStorage.getItem("shell-log") ?? "[]")
          .filter((c) => c.load === load && c.cmd === "plugin:event|unlisten")
          .map((c) => c.args),
      before.load,
    );
    const byEvent = (a, b) => a.event.localeCompare(b.event);
    expectEqual(before.live.length, 2, "subscriptions before leaving");
    expectEqual(unlistens.sort(byEvent), before.live.sort(byEvent), "unlisten requests");
    await leaving.page.close();
  });

  await check("script-message fallback when the ipc scheme is missing", async () => {
    const fallback = await open(context, origin, { ...config, viaMessages: true });
    await fallback.page.waitForFunction(() => document.querySelector(".pill")?.textContent === "Ruroreded", null, {
      timeout: WAIT_MS,
    });
    await fallback.page.evaluate((snap) => {
      window.__fake.emit("status-changed", { ...snap, state: "needs-login" });
    }, config.snapshot);
    await fallback.page.waitForFunction(() => document.querySelector(".pill")?.className === "pill needs-login", null, {
      timeout: WAIT_MS,
    });
    const violations = await fallback.page.evaluate(() => window.__fake.violations);
    // Chromium reports each failed first attempt on the missing scheme itself.
    const other = fallback.problems.filter((p) => !/URL scheme "ipc" is not supported/.test(p));
    expectEqual([...violations, ...other], [], "problems");
    await fallback.page.close();
  });
}

try {
  await main();
} catch (e) {
  results.push(false);
  console.log(`FAIL browser run: ${e?.stack ?? e}`);
}
const passed = results.filter(Boolean).length;
const failed = results.length - passed;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
