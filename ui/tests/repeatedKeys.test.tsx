import { render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { uniqueKeys } from "../src/keys";
import { PeersTab } from "../src/PeersTab";
import { StatusTab } from "../src/StatusTab";
import type { Peer, Snapshot } from "../src/types";
import { peer, snapshot } from "./snapshots";

afterEach(() => {
  vi.restoreAllMocks();
});

const run = () => async () => undefined;
const copy = async () => undefined;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

const device = (id: string, name: string, more: Partial<Peer> = {}) =>
  peer({ id, name, dnsName: "", ips: [], ...more });
const exitNode = (id: string, name: string) => peer({ id, name, exitNodeOption: true });

interface Case {
  name: string;
  tab: "status" | "peers";
  // What the list shows: one text per drawn item.
  selector: string;
  before: Partial<Snapshot>;
  after: Partial<Snapshot>;
  want: string[];
}

// Lists whose items repeat an id or a text, followed by a snapshot without the repeats: React
// keeps a stale item on screen when one key names two items.
const cases: Case[] = [
  {
    name: "the same service message twice",
    tab: "status",
    selector: "ul.health li",
    before: { health: ["disk full", "disk full", "no route"] },
    after: { health: ["DNS unreachable"] },
    want: ["DNS unreachable"],
  },
  {
    name: "exit nodes without ids",
    tab: "status",
    selector: "select option",
    before: { peers: [exitNode("", "a"), exitNode("", "b"), exitNode("q", "c")] },
    after: { peers: [exitNode("q", "c")] },
    want: ["None", "c"],
  },
  {
    name: "exit nodes sharing an id",
    tab: "status",
    selector: "select option",
    before: { peers: [exitNode("n7", "a"), exitNode("n7", "b")] },
    after: { peers: [exitNode("n8", "c")] },
    want: ["None", "c"],
  },
  {
    name: "devices without an id or a DNS name",
    tab: "peers",
    selector: "li.peer .link.strong",
    before: { peers: [device("", "a"), device("", "b")] },
    after: { peers: [device("x", "e")] },
    want: ["e"],
  },
  {
    name: "a device keyed by its DNS name that is another's id",
    tab: "peers",
    selector: "li.peer .link.strong",
    before: { peers: [device("", "a", { dnsName: "x" }), device("x", "b")] },
    after: { peers: [device("y", "c")] },
    want: ["c"],
  },
];

function draw(tab: Case["tab"], snap: Snapshot) {
  return tab === "status" ? (
    <StatusTab snap={snap} busy={false} run={run} copy={copy} />
  ) : (
    <PeersTab snap={snap} copy={copy} />
  );
}

describe("lists with repeated ids or texts", () => {
  it.each(cases)("$name: the next snapshot's list shows exactly its items", (c) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const view = render(draw(c.tab, snapshot(c.before)));
    view.rerender(draw(c.tab, snapshot(c.after)));
    expect(texts(c.selector)).toEqual(c.want);
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("uniqueKeys", () => {
  it.each([
    ["distinct texts are their own keys", ["a", "b"], ["a", "b"]],
    ["a repeat keys its first item by the text", ["a", "a"], ["a", "a\u00001"]],
    ["a made key never takes a given text", ["a", "a", "a\u00001"], ["a", "a\u00002", "a\u00001"]],
    ["empty texts too", ["", "", ""], ["", "\u00001", "\u00002"]],
  ])("%s", (_name, given, want) => {
    const keys = uniqueKeys(given);
    expect(keys).toEqual(want);
    expect(new Set(keys).size).toBe(given.length);
  });
});
