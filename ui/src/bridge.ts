// The page's side of the channel to the desktop shell; docs/ipc.md is the
// contract both sides follow.

import { type ParsedText, parseText } from "./parsedText";

export interface EventRecord<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

type Args = Record<string, unknown>;
type Waiter = { resolve: (value: unknown) => void; reject: (reason: unknown) => void };

interface MessageHandler {
  postMessage(message: { id: number; cmd: string; args: Args }): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: MessageHandler } };
    __ruroredIpcSettle?: (id: number, ok: boolean, value: unknown) => void;
    __ruroredIpcDispatch?: (
      handler: number,
      event: string,
      id: number,
      payload: string,
      runs?: string,
      text?: number,
    ) => void;
  }
}

const SCHEME_BASE = "ipc://localhost/";

const waiting = new Map<number, Waiter>();
const handlers = new Map<number, (event: EventRecord) => void>();
let nextMessageId = 1;
let nextHandlerId = 1;
// Set once the scheme has answered: from then on a failed request is an
// error, never a reason to send the command a second time another way.
let schemeAnswered = false;

function settle(id: number, ok: boolean, value: unknown): void {
  const waiter = waiting.get(id);
  if (!waiter) return;
  waiting.delete(id);
  if (ok) waiter.resolve(value);
  else waiter.reject(value);
}

// Each event's text as it last came, and its value once a handler wanted it:
// the shell may send the next one as an edit of it, and what the edit copies
// is not parsed again.
const lastTexts = new Map<string, { text: string; parsed?: ParsedText }>();

// The text an edit makes of `earlier`: `runs` are pairs (from, count), from
// >= 0 copies `count` units of `earlier` from there, -1 takes the next
// `count` units of `literal`. Null when a run reaches past either text.
export function applyEdit(earlier: string, runs: ArrayLike<number>, literal: string): string | null {
  const parts: string[] = [];
  let taken = 0;
  if (runs.length % 2 !== 0) return null;
  for (let i = 0; i < runs.length; i += 2) {
    const from = runs[i];
    const count = runs[i + 1];
    if (count < 0) return null;
    if (from === -1) {
      if (taken + count > literal.length) return null;
      parts.push(literal.slice(taken, taken + count));
      taken += count;
    } else {
      if (from < 0 || from + count > earlier.length) return null;
      parts.push(earlier.slice(from, from + count));
    }
  }
  return taken === literal.length ? parts.join("") : null;
}

// An edit's runs, as the shell writes them: a JSON array of integers; null
// for anything else.
function parseRuns(text: string): number[] | null {
  try {
    const runs: unknown = JSON.parse(text);
    if (Array.isArray(runs) && runs.every((n) => Number.isSafeInteger(n))) return runs as number[];
  } catch {
    // not runs
  }
  return null;
}

// The payload comes as JSON text (or an edit of the event's last text), parsed
// here only when a handler wants it: the shell never has it compiled as script
// source.
function deliverText(handler: number, event: string, id: number, payload: string, runs?: string): void {
  let text: string | null = payload;
  let edit: number[] | null = null;
  const earlier = lastTexts.get(event);
  if (runs) {
    edit = parseRuns(runs);
    text = earlier === undefined || edit === null ? null : applyEdit(earlier.text, edit, payload);
  }
  if (text === null) {
    lastTexts.delete(event);
    return;
  }
  // Kept whoever the delivery is for: the next edit starts from it.
  const last: { text: string; parsed?: ParsedText } = { text };
  lastTexts.set(event, last);
  const deliver = handlers.get(handler);
  if (!deliver) return;
  try {
    last.parsed = edit ? parseText(text, earlier?.parsed, edit) : parseText(text);
  } catch {
    return;
  }
  deliver({ event, id, payload: last.parsed.value });
}

// A huge text, fetched by its number: the JSON text as UTF-8 bytes; null when
// it cannot be had or is not UTF-8. A byte order mark stays, so that it fails
// to parse as it does in a text handed over in the call.
async function fetchText(textId: number): Promise<string | null> {
  try {
    const answer = await fetch(SCHEME_BASE + "event-text/" + textId);
    if (answer.status !== 200) return null;
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(await answer.arrayBuffer());
  } catch {
    return null;
  }
}

// A fetched text is no edit's base: the shell sends the next one whole.
async function deliverFetched(handler: number, event: string, id: number, textId: number): Promise<void> {
  const text = await fetchText(textId);
  lastTexts.delete(event);
  const deliver = handlers.get(handler);
  if (text === null || !deliver) return;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return;
  }
  deliver({ event, id, payload: value });
}

// Deliveries after one whose text is being fetched wait for it, so that they
// are applied in the order they came.
let pending: Promise<void> | null = null;

function dispatch(handler: number, event: string, id: number, payload: string, runs?: string, text?: number): void {
  const textId = typeof text === "number" && text > 0 ? text : 0;
  if (pending === null && textId === 0) {
    deliverText(handler, event, id, payload, runs);
    return;
  }
  const next = (pending ?? Promise.resolve()).then(() =>
    textId !== 0 ? deliverFetched(handler, event, id, textId) : deliverText(handler, event, id, payload, runs),
  );
  // A handler that throws stops nothing after it.
  const settled = next.catch(() => undefined);
  pending = settled;
  void settled.then(() => {
    if (pending === settled) pending = null;
  });
}

window.__ruroredIpcSettle = settle;
window.__ruroredIpcDispatch = dispatch;

function messageHandler(): MessageHandler | undefined {
  return window.webkit?.messageHandlers?.ipc;
}

function viaMessage(cmd: string, args: Args): Promise<unknown> {
  const handler = messageHandler();
  if (!handler) return Promise.reject("The command channel to the shell is unavailable.");
  const id = nextMessageId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    try {
      handler.postMessage({ id, cmd, args });
    } catch (e) {
      waiting.delete(id);
      reject(e instanceof Error ? e.message : String(e));
    }
  });
}

function parseAnswer(text: string): unknown {
  if (text === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// `keepalive` lets a request made while the document goes away still reach
// the shell.
async function viaScheme(cmd: string, args: Args, keepalive = false): Promise<unknown> {
  let answer: Response;
  try {
    // The body goes as text/plain (fetch's default for a string), a simple
    // request that needs no CORS preflight.
    answer = await fetch(SCHEME_BASE + encodeURIComponent(cmd), {
      method: "POST",
      body: JSON.stringify(args),
      ...(keepalive ? { keepalive } : {}),
    });
  } catch (e) {
    if (!schemeAnswered && messageHandler()) return viaMessage(cmd, args);
    throw e instanceof Error ? e.message : String(e);
  }
  schemeAnswered = true;
  const value = parseAnswer(await answer.text());
  if (answer.status >= 200 && answer.status < 300) return value;
  throw value;
}

// Resolves with the command's JSON result, rejects with its error value.
export function invoke<T>(cmd: string, args: Args = {}): Promise<T> {
  return viaScheme(cmd, args) as Promise<T>;
}

// Resolves, once the shell has registered it, with the function that ends
// the subscription: local delivery stops at once, then the shell is told.
export async function listen<T>(
  event: string,
  handler: (event: EventRecord<T>) => void,
): Promise<() => void> {
  const handlerId = nextHandlerId++;
  handlers.set(handlerId, handler as (event: EventRecord) => void);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, handler: handlerId });
  } catch (e) {
    handlers.delete(handlerId);
    throw e;
  }
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    handlers.delete(handlerId);
    // Often sent from pagehide, as the document goes away.
    viaScheme("plugin:event|unlisten", { event, eventId }, true).catch(() => undefined);
  };
}

export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
