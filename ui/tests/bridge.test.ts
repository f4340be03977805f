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
