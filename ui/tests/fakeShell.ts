// A fake desktop shell on the far side of the page's bridge: it answers the
// ipc:// requests the bridge makes, holds each answer until the test gives
// it, logs every call and emits events through the bridge's dispatch global.
import { act } from "@testing-library/react";
import { vi } from "vitest";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
  settled: boolean;
  answer(ok: boolean, value: unknown): void;
}

interface Subscription {
  event: string;
  handler: number;
}

export interface FakeShell {
  calls: Call[];
  // Application commands in call order, without the shell's own plugin:* calls.
  commands(): string[];
  resolve(cmd: string, value: unknown): void;
  reject(cmd: string, value: unknown): void;
  emit(event: string, payload: unknown): void;
  live(event: string): number;
}

const BASE = "ipc://localhost/";

// Answers that need no test input; listen can be held back to test late
// registration.
export function installFakeShell(options: { holdListen?: boolean } = {}): FakeShell {
  const calls: Call[] = [];
  const subscriptions = new Map<number, Subscription>();
  let nextEventId = 1;

  const automatic: Record<string, (args: Record<string, unknown>) => unknown> = {
    "plugin:event|unlisten": (args) => {
      subscriptions.delete(args.eventId as number);
      return null;
    },
  };
  if (!options.holdListen) automatic["plugin:event|listen"] = (args) => register(args);

  function register(args: Record<string, unknown>): number {
    const id = nextEventId++;
    subscriptions.set(id, { event: args.event as string, handler: args.handler as number });
    return id;
  }

  const fetch = vi.fn((url: string, init: { method: string; body: string }) => {
    if (!url.startsWith(BASE) || init.method !== "POST") throw new Error(`unexpected request ${url}`);
    const cmd = decodeURIComponent(url.slice(BASE.length));
    const args = JSON.parse(init.body) as Record<string, unknown>;
    return new Promise((done) => {
      const call: Call = {
        cmd,
        args,
        settled: false,
        answer(ok, value) {
          if (call.settled) throw new Error(`${cmd} answered twice`);
          call.settled = true;
          if (ok && cmd === "plugin:event|listen" && value === undefined) value = register(args);
          const body = value === null ? "" : JSON.stringify(value);
          done({ status: ok ? 200 : 500, text: () => Promise.resolve(body) });
        },
      };
      calls.push(call);
      const auto = automatic[cmd];
      if (auto) call.answer(true, auto(args));
    });
  });
  vi.stubGlobal("fetch", fetch);

  function next(cmd: string): Call {
    const call = calls.find((c) => c.cmd === cmd && !c.settled);
    if (!call) throw new Error(`no pending ${cmd}`);
    return call;
  }

  return {
    calls,
    commands: () => calls.map((c) => c.cmd).filter((c) => !c.startsWith("plugin:")),
    resolve: (cmd, value) => next(cmd).answer(true, value),
    reject: (cmd, value) => next(cmd).answer(false, value),
    emit(event, payload) {
      for (const [id, sub] of subscriptions) {
        if (sub.event === event) window.__ruroredIpcDispatch?.(sub.handler, event, id, JSON.stringify(payload));
      }
    },
    live: (event) => [...subscriptions.values()].filter((s) => s.event === event).length,
  };
}

// Lets every promise chain started by an answer run to its end inside act.
export async function flush(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}
