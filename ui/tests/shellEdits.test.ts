import { describe, expect, it, vi } from "vitest";

declare const process: { env: Record<string, string | undefined> };

// Streams of status texts as the shell delivers them (tests/shell/status_edit_stream.cpp writes
// them; ctest's page_applies_shell_edits runs this with their directory, which lists them in
// streams.json): each delivery's text, the payload and runs the page's dispatch is called with,
// and in index.json the page it goes to (a new one whenever the window loaded its page again),
// the page's handler (a later one once the page subscribed again) and the number the page
// fetches the text by (0: the text comes in the call).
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
  let end: (() => void) | undefined;
  const page = {
    bridge,
    seen,
    handlers: 0,
    async listenUpTo(handler: number) {
      while (page.handlers < handler) {
        end?.();
        end = await bridge.listen("status-changed", (e) => seen.push(e.payload));
        page.handlers++;
      }
    },
  };
  return page;
}

describe.skipIf(!streams)("the shell's edits", async () => {
  const seeds: string[] = streams ? JSON.parse(await read(`${streams}/streams.json`)) : [];
  it.each(seeds.map((seed) => ({ seed })))("stream $seed", { timeout: 120_000 }, async ({ seed }) => {
    const file = (name: string) => read(`${streams}/${seed}/${name}`);
    // The texts the shell serves by number, until fetched.
    const served = new Map<number, string>();
    vi.stubGlobal("fetch", (url: string) => {
      const id = url.startsWith("ipc://localhost/event-text/") ? Number(url.split("/").at(-1)) : 0;
      const text = served.get(id);
      served.delete(id);
      return Promise.resolve({
        status: id === 0 || text !== undefined ? 200 : 404,
        text: () => Promise.resolve("7"),
        arrayBuffer: () => Promise.resolve(new TextEncoder().encode(text ?? "").buffer),
      });
    });
    const index = JSON.parse(await file("index.json")) as { page: number; handler: number; text: number }[];
    // All read first, so that nothing but the page's own work runs between deliveries.
    const sent = await Promise.all(
      index.map(async (_, n) => ({
        text: await file(`${n}.text`),
        payload: await file(`${n}.payload`),
        runs: await file(`${n}.runs`),
      })),
    );
    let page = await loadPage();
    let pageNumber = 1;
    // What each delivery to the page must hand its handler, in order.
    let wanted: unknown[] = [];
    const check = async () => {
      // Fetched texts, and the deliveries that wait for them, reach the handler once answered.
      for (let i = 0; i < 3; i++) await new Promise((done) => setTimeout(done, 0));
      expect(page.seen.map(shape), `page ${pageNumber}`).toEqual(wanted.map(shape));
    };
    let earlier = "";
    let edits = 0;
    let fetches = 0;
    for (const [n, to] of index.entries()) {
      if (to.page !== pageNumber) {
        await check();
        page = await loadPage();
        pageNumber = to.page;
        wanted = [];
        earlier = "";
      }
      // A page ends a subscription only once what came for it was applied (it would drop the rest).
      if (to.handler > page.handlers) await check();
      await page.listenUpTo(to.handler);
      const { text, payload, runs } = sent[n];
      if (to.text !== 0) {
        fetches++;
        served.set(to.text, text);
      }
      if (runs !== "") {
        edits++;
        // The shell sends an edit only of the text the page holds: the one it sent before.
        expect(page.bridge.applyEdit(earlier, JSON.parse(runs) as number[], payload), `delivery ${n}`).toBe(text);
      }
      // Not waited for: a delivery after a fetched one waits for its fetch.
      window.__ruroredIpcDispatch!(to.handler, "status-changed", 7, payload, runs, to.text);
      wanted.push(JSON.parse(text));
      earlier = text;
    }
    await check();
    // Most deliveries go as edits; some whole, for a new page among others, and a few fetched.
    expect(edits).toBeGreaterThan(index.length / 3);
    expect(edits + fetches).toBeLessThan(index.length);
    expect(fetches).toBeGreaterThan(0);
    vi.unstubAllGlobals();
  });
});
