import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Bridge = typeof import("../src/bridge");

// The bridge keeps module state (which channel works, pending calls), so
// each test loads a fresh copy.
async function freshBridge(): Promise<Bridge> {
  vi.resetModules();
  return import("../src/bridge");
}

function answer(status: number, body: string) {
  return Promise.resolve({ status, text: () => Promise.resolve(body) });
}

const unavailable = () => Promise.reject(new TypeError("Failed to fetch"));

beforeEach(() => {
  delete window.webkit;
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.webkit;
});

describe("the ipc scheme", () => {
  it("posts the JSON arguments to the URI-encoded command", async () => {
    const fetch = vi.fn(() => answer(200, "true"));
    vi.stubGlobal("fetch", fetch);
    const bridge = await freshBridge();
    await expect(bridge.invoke("plugin:event|listen", { event: "navigate", handler: 1 })).resolves.toBe(true);
    expect(fetch).toHaveBeenCalledWith("ipc://localhost/plugin%3Aevent%7Clisten", {
      method: "POST",
      body: '{"event":"navigate","handler":1}',
    });
  });

  it.each([
    ["empty body is null", 200, "", true, null],
    ["JSON result", 200, '{"state":"connected"}', true, { state: "connected" }],
    ["any 2xx succeeds", 204, "", true, null],
    ["error status rejects with the error value", 500, '"HOME is not set"', false, "HOME is not set"],
    ["4xx rejects too", 403, '"Command x not allowed by ACL"', false, "Command x not allowed by ACL"],
    ["a body that is not JSON is taken as text", 500, "boom", false, "boom"],
  ])("%s", async (_name, status, body, ok, value) => {
    vi.stubGlobal("fetch", () => answer(status, body));
    const bridge = await freshBridge();
    const result = bridge.invoke("x");
    if (ok) await expect(result).resolves.toEqual(value);
    else await expect(result).rejects.toEqual(value);
  });

  it("sends an empty object when there are no arguments", async () => {
    const fetch = vi.fn(() => answer(200, ""));
    vi.stubGlobal("fetch", fetch);
    const bridge = await freshBridge();
    await bridge.invoke("get_snapshot");
    expect(fetch.mock.calls[0]).toEqual(["ipc://localhost/get_snapshot", { method: "POST", body: "{}" }]);
  });
});

describe("the script-message fallback", () => {
  function installHandler() {
    const posted: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
    window.webkit = { messageHandlers: { ipc: { postMessage: (m) => void posted.push(m) } } };
    return posted;
  }

  it("is used when the scheme cannot be reached, and settles by id", async () => {
    vi.stubGlobal("fetch", unavailable);
    const posted = installHandler();
    const bridge = await freshBridge();
    const first = bridge.invoke("get_snapshot");
    const second = bridge.invoke("set_exit_node", { id: "n1" });
    await vi.waitFor(() => expect(posted).toHaveLength(2));
    expect(posted.map((m) => [m.cmd, m.args])).toEqual([
      ["get_snapshot", {}],
      ["set_exit_node", { id: "n1" }],
    ]);
    // Out of order, and an unknown id is ignored.
    window.__ruroredIpcSettle!(999, true, "stray");
    window.__ruroredIpcSettle!(posted[1].id, false, "no such peer");
    window.__ruroredIpcSettle!(posted[0].id, true, { state: "connected" });
    await expect(second).rejects.toBe("no such peer");
    await expect(first).resolves.toEqual({ state: "connected" });
  });

  it("settles each call only once", async () => {
    vi.stubGlobal("fetch", unavailable);
    const posted = installHandler();
    const bridge = await freshBridge();
    const call = bridge.invoke("notice");
    await vi.waitFor(() => expect(posted).toHaveLength(1));
    window.__ruroredIpcSettle!(posted[0].id, true, "first");
    window.__ruroredIpcSettle!(posted[0].id, false, "second");
    await expect(call).resolves.toBe("first");
  });

  it("is not used once the scheme has answered: a command is never sent twice", async () => {
    let up = true;
    vi.stubGlobal("fetch", () => (up ? answer(200, "") : unavailable()));
    const posted = installHandler();
    const bridge = await freshBridge();
    await bridge.invoke("refresh");
    up = false;
    await expect(bridge.invoke("disconnect")).rejects.toBe("Failed to fetch");
    expect(posted).toEqual([]);
  });

  it("rejects with a text when there is no channel at all", async () => {
    vi.stubGlobal("fetch", unavailable);
    const bridge = await freshBridge();
    await expect(bridge.invoke("refresh")).rejects.toBe("Failed to fetch");
  });

  it("rejects when posting the message throws", async () => {
    vi.stubGlobal("fetch", unavailable);
    window.webkit = {
      messageHandlers: {
        ipc: {
          postMessage: () => {
            throw new Error("handler gone");
          },
        },
      },
    };
    const bridge = await freshBridge();
    await expect(bridge.invoke("refresh")).rejects.toBe("handler gone");
  });
});

// A fresh bridge with one subscription to the status event: its handler id
// and the payloads it has seen.
async function listeningToStatus(): Promise<{ handler: number; seen: unknown[] }> {
  const fetch = vi.fn((_url: string, _init: { body: string }) => answer(200, "7"));
  vi.stubGlobal("fetch", fetch);
  const bridge = await freshBridge();
  const seen: unknown[] = [];
  await bridge.listen("status-changed", (e) => seen.push(e.payload));
  const { handler } = JSON.parse(fetch.mock.calls[0][1].body) as { handler: number };
  return { handler, seen };
}

describe("edits", () => {
  const cases = [
    { name: "copies and literal in turn", runs: [0, 2, -1, 3, 4, 2], literal: "XYZ", want: "abXYZef" },
    { name: "no runs make an empty text", runs: [], literal: "", want: "" },
    { name: "a run past the earlier text", runs: [4, 3], literal: "", want: null },
    { name: "a run past the literal", runs: [-1, 4], literal: "XYZ", want: null },
    { name: "literal left over", runs: [-1, 1], literal: "XY", want: null },
    { name: "an odd number of values", runs: [0, 2, -1], literal: "", want: null },
    { name: "a negative count", runs: [2, -1], literal: "", want: null },
    { name: "an offset below -1", runs: [-2, 1], literal: "X", want: null },
  ];
  it.each(cases)("$name", async ({ runs, literal, want }) => {
    const bridge = await freshBridge();
    expect(bridge.applyEdit("abcdef", runs, literal)).toBe(want);
  });
});

describe("events", () => {
  it("delivers emissions to the handler until the subscription ends", async () => {
    const fetch = vi.fn((_url: string, _init: { body: string }) => answer(200, "7"));
    vi.stubGlobal("fetch", fetch);
    const bridge = await freshBridge();
    const seen: unknown[] = [];
    const end = await bridge.listen("status-changed", (e) => seen.push(e.payload));
    const { handler } = JSON.parse(fetch.mock.calls[0][1].body) as { handler: number };
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, '{"a":[1,"\\u2028"]}');
    window.__ruroredIpcDispatch!(handler + 100, "status-changed", 7, '"stray"');
    // Text that is not JSON reaches no handler.
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "{");
    end();
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, '"late"');
    end();
    expect(seen).toEqual([{ a: [1, "\u2028"] }]);
    // Ending twice asks the shell once.
    const unlistens = fetch.mock.calls.filter(([url]) => url.endsWith("plugin%3Aevent%7Cunlisten"));
    expect(unlistens.map(([, init]) => JSON.parse(init.body))).toEqual([{ event: "status-changed", eventId: 7 }]);
    // Ending often happens as the document goes away; keepalive lets it through.
    expect(unlistens.map(([, init]) => (init as { keepalive?: boolean }).keepalive)).toEqual([true]);
  });

  it("rebuilds a text sent as an edit of the event's last text", async () => {
    const { handler, seen } = await listeningToStatus();
    const first = '{"name":"Zoë 😀","online":true,"n":1}';
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, first, "");
    // Offsets count UTF-16 units: the emoji is two.
    const online = first.indexOf("true");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "false", `[0,${online},-1,5,${online + 4},7]`);
    // A delivery for a handler the page no longer holds still moves the event's text on.
    window.__ruroredIpcDispatch!(handler + 100, "status-changed", 7, "2", `[0,${online + 10},-1,1,${online + 11},1]`);
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "3", `[0,${online + 10},-1,1,${online + 11},1]`);
    expect(seen).toEqual([
      { name: "Zoë 😀", online: true, n: 1 },
      { name: "Zoë 😀", online: false, n: 1 },
      { name: "Zoë 😀", online: false, n: 3 },
    ]);
  });

  it("delivers no edit it cannot apply, and a whole text after it", async () => {
    const { handler, seen } = await listeningToStatus();
    // No earlier text to edit.
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "1", "[-1,1]");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[1]", "");
    // Another event's text is no base; runs past the text; runs that are not runs.
    window.__ruroredIpcDispatch!(handler, "navigate", 7, "2", "[0,3]");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "[0,4]");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[2]", "");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "[0,x]");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[3]", "");
    expect(seen).toEqual([[1], [2], [3]]);
  });

  it("keeps a text that does not parse as the base of the next edit, as the shell does", async () => {
    const { handler, seen } = await listeningToStatus();
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, '{"a":[1,', "");
    window.__ruroredIpcDispatch!(handler, "status-changed", 7, "2]}", "[0,8,-1,3]");
    expect(seen).toEqual([{ a: [1, 2] }]);
  });

  describe("texts fetched by number", () => {
    // The shell's scheme: each text is answered once, as bytes; fetches wait for `release`.
    function textShell(texts: Record<number, Uint8Array | string>) {
      let release: () => void = () => undefined;
      const gate = new Promise<void>((resolve) => (release = resolve));
      const fetched: string[] = [];
      const fetch = vi.fn(async (url: string, _init?: { body: string }) => {
        if (!url.startsWith("ipc://localhost/event-text/")) return { status: 200, text: async () => "7" };
        fetched.push(url);
        await gate;
        const id = Number(url.slice(url.lastIndexOf("/") + 1));
        const body = texts[id];
        delete texts[id];
        if (body === undefined) return { status: 404, arrayBuffer: async () => new ArrayBuffer(0) };
        const bytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
        return { status: 200, arrayBuffer: async () => bytes.slice().buffer };
      });
      return { fetch, fetched, release };
    }

    async function listening(texts: Record<number, Uint8Array | string>) {
      const shell = textShell(texts);
      vi.stubGlobal("fetch", shell.fetch);
      const bridge = await freshBridge();
      const seen: unknown[] = [];
      await bridge.listen("status-changed", (e) => seen.push(e.payload));
      const { handler } = JSON.parse(shell.fetch.mock.calls[0][1]!.body) as { handler: number };
      return { ...shell, handler, seen };
    }

    it("keeps the order: deliveries after a fetched one wait for it", async () => {
      const { handler, seen, fetched, release } = await listening({ 4: '{"huge":"vvv"}' });
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[1]", "", 0);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "", 4);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[2]", "", 0);
      await vi.waitFor(() => expect(fetched).toEqual(["ipc://localhost/event-text/4"]));
      expect(seen).toEqual([[1]]);
      release();
      await vi.waitFor(() => expect(seen).toEqual([[1], { huge: "vvv" }, [2]]));
      // Nothing waits any more: the next delivery is made at once.
      await new Promise((resolve) => setTimeout(resolve, 0));
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[3]", "", 0);
      expect(seen).toEqual([[1], { huge: "vvv" }, [2], [3]]);
    });

    it("keeps no fetched text as the base of an edit", async () => {
      const { handler, seen, release } = await listening({ 5: "[10]" });
      release();
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[1]", "", 0);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "", 5);
      // An edit of the fetched text (or of the one before it) has no base.
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "[0,4]", 0);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "[0,3]", 0);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[2]", "", 0);
      await vi.waitFor(() => expect(seen).toEqual([[1], [10], [2]]));
    });

    it.each<{ name: string; texts: Record<number, Uint8Array | string> }>([
      { name: "a number the shell no longer holds", texts: {} },
      { name: "bytes that are not UTF-8", texts: { 6: new Uint8Array([0x5b, 0x22, 0xff, 0x22, 0x5d]) } },
      { name: "text that is not JSON", texts: { 6: "[1," } },
      // JSON.parse takes no byte order mark, as a text handed over in the call.
      { name: "a byte order mark before the text", texts: { 6: new Uint8Array([0xef, 0xbb, 0xbf, 0x5b, 0x33, 0x5d]) } },
    ])("delivers nothing for $name, and no base is kept", async ({ texts }) => {
      const { handler, seen, release } = await listening({ ...texts });
      release();
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[1]", "", 0);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "", 6);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "[0,3]", 0);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "[2]", "", 0);
      await vi.waitFor(() => expect(seen).toEqual([[1], [2]]));
    });

    it("fetches a text for a handler it no longer holds and delivers it to none", async () => {
      const { handler, seen, fetched, release } = await listening({ 8: "[8]", 9: "[9]" });
      release();
      window.__ruroredIpcDispatch!(handler + 100, "status-changed", 7, "", "", 8);
      window.__ruroredIpcDispatch!(handler, "status-changed", 7, "", "", 9);
      await vi.waitFor(() => expect(seen).toEqual([[9]]));
      expect(fetched).toHaveLength(2);
    });
  });

  it("gives each subscription its own handler id", async () => {
    const fetch = vi.fn((_url: string, _init: { body: string }) => answer(200, "1"));
    vi.stubGlobal("fetch", fetch);
    const bridge = await freshBridge();
    await bridge.listen("a", () => undefined);
    await bridge.listen("a", () => undefined);
    const ids = fetch.mock.calls.map(([, init]) => (JSON.parse(init.body) as { handler: number }).handler);
    expect(new Set(ids).size).toBe(2);
  });

  it("forgets the handler when the shell refuses the subscription", async () => {
    const fetch = vi.fn((_url: string, _init: { body: string }) => answer(500, '"Command not allowed"'));
    vi.stubGlobal("fetch", fetch);
    const bridge = await freshBridge();
    const seen: unknown[] = [];
    await expect(bridge.listen("navigate", (e) => seen.push(e.payload))).rejects.toBe("Command not allowed");
    const { handler } = JSON.parse(fetch.mock.calls[0][1].body) as { handler: number };
    window.__ruroredIpcDispatch!(handler, "navigate", 1, '"about"');
    expect(seen).toEqual([]);
  });

  it("asks the shell for the application version", async () => {
    const fetch = vi.fn(() => answer(200, JSON.stringify(__APP_VERSION__)));
    vi.stubGlobal("fetch", fetch);
    const bridge = await freshBridge();
    await expect(bridge.appVersion()).resolves.toBe(__APP_VERSION__);
    expect(fetch).toHaveBeenCalledWith("ipc://localhost/plugin%3Aapp%7Cversion", { method: "POST", body: "{}" });
  });
});
