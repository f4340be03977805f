import { describe, expect, it, vi } from "vitest";

declare const process: { env: Record<string, string | undefined> };

// Streams of status texts as the shell delivers them (tests/shell/status_edit_stream.cpp writes
// them; ctest's page_applies_shell_edits runs this with their directory, which lists them in
// streams.json): each delivery's text, the payload and runs the page's dispatch is called with,
// and in index.json the page it goes to (a new one whenever the window loaded its page again)
// and the page's handler (a later one once the page subscribed again).
const streams = process.env.RURORED_EDIT_STREAMS;

// A file's text, read as UTF-8 by Node's own reader (the page's types know no Node).
async function read(path: string): Promise<string> {
  const module: string = "node:fs/promises";
  const fs = (await import(/* @vite-ignore */ module)) as {
    readFile(path: string, encoding: "utf8"): Promise<string>;
  };
  return fs.readFile(path, "utf8");
}

// JSON.parse's value to the last own member, names in their order, -0 told from 0.
function shape(v: unknown): unknown {
  if (Array.isArray(v)) return ["array", v.map(shape)];
  if (v !== null && typeof v === "object") {
    return [
      Object.getPrototypeOf(v) === Object.prototype,
      Object.getOwnPropertyNames(v).map((k) => [k, shape((v as Record<string, unknown>)[k])]),
    ];
  }
  return [typeof v, Object.is(v, -0) ? "-0" : v];
}

// One page of the stream: a bridge of its own, subscribed again as often as the stream says.
async function loadPage() {
  vi.resetModules();
  const bridge = await import("../src/bridge");
  const seen: unknown[] = [];
  let handlers = 0;
  let end: (() => void) | undefined;
  return {
    bridge,
    seen,
    async listenUpTo(handler: number) {
      while (handlers < handler) {
        end?.();
        end = await bridge.listen("status-changed", (e) => seen.push(e.payload));
        handlers++;
      }
    },
  };
}

describe.skipIf(!streams)("the shell's edits", async () => {
  const seeds: string[] = streams ? JSON.parse(await read(`${streams}/streams.json`)) : [];
  it.each(seeds.map((seed) => ({ seed })))("stream $seed", { timeout: 120_000 }, async ({ seed }) => {
    vi.stubGlobal("fetch", () => Promise.resolve({ status: 200, text: () => Promise.resolve("7") }));
    const file = (name: string) => read(`${streams}/${seed}/${name}`);
    const index = JSON.parse(await file("index.json")) as { page: number; handler: number }[];
    let page = await loadPage();
    let pageNumber = 1;
    let earlier = "";
    let edits = 0;
    let reached = 0;
    for (const [n, to] of index.entries()) {
      if (to.page !== pageNumber) {
        page = await loadPage();
        pageNumber = to.page;
        reached = 0;
        earlier = "";
      }
      await page.listenUpTo(to.handler);
      const text = await file(`${n}.text`);
      const payload = await file(`${n}.payload`);
      const runs = await file(`${n}.runs`);
      if (runs !== "") {
        edits++;
        // The shell sends an edit only of the text the page holds: the one it sent before.
        expect(page.bridge.applyEdit(earlier, JSON.parse(runs) as number[], payload), `delivery ${n}`).toBe(text);
      }
      window.__ruroredIpcDispatch!(to.handler, "status-changed", 7, payload, runs);
      expect(page.seen.length, `delivery ${n} reaches the handler`).toBe(++reached);
      expect(shape(page.seen.at(-1)), `delivery ${n}`).toEqual(shape(JSON.parse(text)));
      earlier = text;
    }
    // Most deliveries go as edits; some whole, for a new page among others.
    expect(edits).toBeGreaterThan(index.length / 3);
    expect(edits).toBeLessThan(index.length);
    vi.unstubAllGlobals();
  });
});
