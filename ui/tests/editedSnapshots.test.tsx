// Snapshots that reach the page as the shell sends them: each as an edit of the one before, so the
// devices that did not change keep their objects and the views drawn from them are not drawn
// again. Whatever sequence of changes comes, each tab shows what a fresh page shows.
import { render, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { type ParsedText, parseText } from "../src/parsedText";
import { PeersTab } from "../src/PeersTab";
import type { Run } from "../src/props";
import { StatusTab } from "../src/StatusTab";
import type { ConnState, Peer, Snapshot } from "../src/types";
import { editOf } from "./edits";
import { peer, snapshot } from "./snapshots";

const run: Run = () => async () => undefined;
const copy = vi.fn(() => Promise.resolve());

function random(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

// What the user can see and use of both tabs: the exit-node choices with their state, the
// chosen one, and each device's row.
function shown(status: HTMLElement, peers: HTMLElement): string[] {
  const select = within(status).queryByRole("combobox") as HTMLSelectElement | null;
  return [
    ...[...(select?.options ?? [])].map((o) => `${o.value}|${o.textContent}|${o.disabled ? "off" : "on"}`),
    `chosen ${select?.value}`,
    ...within(peers)
      .queryAllByRole("listitem")
      .map((li) => `${li.className}|${li.textContent}`),
  ];
}

// The same on a page drawn afresh.
function fresh(snap: Snapshot): string[] {
  const status = render(<StatusTab snap={snap} busy={false} run={run} copy={copy} />);
  const peers = render(<PeersTab snap={snap} copy={copy} />);
  const out = shown(status.container, peers.container);
  status.unmount();
  peers.unmount();
  return out;
}

describe("views after a sequence of snapshots sent as edits", () => {
  it.each(Array.from({ length: 6 }, (_, seed) => ({ seed })))("seed $seed", { timeout: 60_000 }, ({ seed }) => {
    const draw = random(seed + 1);
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(draw() * list.length)];
    // Enough devices that the list is parsed member by member and its members taken again.
    let peers: Peer[] = Array.from({ length: 40 }, (_, i) =>
      peer({ id: `p${i}`, name: `peer ${i}`, exitNodeOption: i % 3 === 0, online: i % 2 === 0 }),
    );
    let exitNodeId = "";
    let state: ConnState = "connected";
    let parsed: ParsedText | undefined;
    let taken = 0;
    const status = render(<StatusTab snap={null} busy={false} run={run} copy={copy} />);
    const list = render(<PeersTab snap={null} copy={copy} />);
    for (let step = 0; step < 20; step++) {
      // A few devices change one field each; now and then the chosen exit node or the state.
      for (let n = Math.floor(draw() * 3); n >= 0; n--) {
        const at = Math.floor(draw() * peers.length);
        const p = peers[at];
        const changed = pick<Partial<Peer>>([
          { online: !p.online },
          { name: `${p.name}+` },
          { exitNodeOption: !p.exitNodeOption },
          { ips: draw() < 0.5 ? [] : ["100.64.9.9"] },
          { exitNode: !p.exitNode },
        ]);
        peers = peers.map((q, i) => (i === at ? { ...q, ...changed } : q));
      }
      if (draw() < 0.3) exitNodeId = pick(["", "p0", "p3", "p4", "p9", "zz"]);
      if (draw() < 0.1) state = pick<ConnState>(["connected", "starting", "disconnected"]);
      const text = JSON.stringify(snapshot({ peers, exitNodeId, state }));
      const before = parsed?.value as Snapshot | undefined;
      parsed = parsed ? parseText(text, parsed, editOf(parsed.text, text).runs) : parseText(text);
      const snap = parsed.value as Snapshot;
      taken += snap.peers.filter((p, i) => p === before?.peers[i]).length;
      status.rerender(<StatusTab snap={snap} busy={false} run={run} copy={copy} />);
      list.rerender(<PeersTab snap={snap} copy={copy} />);
      expect(shown(status.container, list.container), `step ${step}`).toEqual(fresh(JSON.parse(text) as Snapshot));
    }
    // Most devices were taken again from the snapshot before.
    expect(taken).toBeGreaterThan(19 * 30);
  });
});
