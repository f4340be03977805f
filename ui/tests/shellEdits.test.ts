import { describe, expect, it, vi } from "vitest";

declare const process: { env: Record<string, string | undefined> };

// Streams of status texts as the shell sends them (tests/shell/status_edit_stream.cpp writes
// them; ctest's page_applies_shell_edits runs this with their directory, which lists them in
// streams.json): each step's text, and the payload and runs the page's dispatch is called with.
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

describe.skipIf(!streams)("the shell's edits", async () => {
  const list: { seed: string; steps: number }[] = streams ? JSON.parse(await read(`${streams}/streams.json`)) : [];
  it.each(list)("stream $seed", { timeout: 120_000 }, async ({ seed, steps }) => {
    vi.resetModules();
    vi.stubGlobal("fetch", () => Promise.resolve({ status: 200, text: () => Promise.resolve("7") }));
    const bridge = await import("../src/bridge");
    const seen: unknown[] = [];
    await bridge.listen("status-changed", (e) => seen.push(e.payload));
    const step = (n: number, kind: string) => read(`${streams}/${seed}/${n}.${kind}`);
    let earlier = "";
    let edits = 0;
    for (let n = 0; n < steps; n++) {
      const text = await step(n, "text");
      const payload = await step(n, "payload");
      const runs = await step(n, "runs");
      if (runs !== "") {
        edits++;
        expect(bridge.applyEdit(earlier, JSON.parse(runs) as number[], payload), `step ${n}`).toBe(text);
      }
      window.__ruroredIpcDispatch!(1, "status-changed", 7, payload, runs);
      expect(seen.length, `step ${n} reaches the handler`).toBe(n + 1);
      expect(shape(seen[n]), `step ${n}`).toEqual(shape(JSON.parse(text)));
      earlier = text;
    }
    // Most steps go as edits; a few whole.
    expect(edits).toBeGreaterThan(steps / 2);
    expect(edits).toBeLessThan(steps);
    vi.unstubAllGlobals();
  });
});
