import { useMemo, useState } from "react";
import { isolated } from "./bidi";
import { uniqueKeys } from "./keys";
import { preferredAddress } from "./labels";
import type { Copy } from "./props";
import { filterPeers } from "./search";
import { formatLastSeen } from "./time";
import type { Peer, Snapshot } from "./types";

interface Props {
  snap: Snapshot | null;
  copy: Copy;
}

export function PeersTab({ snap, copy }: Props) {
  const [query, setQuery] = useState("");
  const peers = snap?.peers;
  const shown = useMemo(() => filterPeers(peers ?? [], query), [peers, query]);
  const keys = useMemo(() => uniqueKeys(shown.map((p) => p.id || p.dnsName)), [shown]);

  if (!snap?.device || snap.device.ips.length === 0) {
    return <p className="muted">Sign in and connect to see the other devices on your network.</p>;
  }

  return (
    <>
      <input
        type="search"
        className="search"
        placeholder="Search devices"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        autoFocus
      />
      {shown.length === 0 ? (
        <p className="muted">{snap.peers.length > 0 ? "No matching devices." : "No other devices yet."}</p>
      ) : (
        <ul className="peers">
          {shown.map((p, i) => (
            <PeerRow key={keys[i]} p={p} copy={copy} />
          ))}
        </ul>
      )}
      <p className="muted small">Click a name to copy its MagicDNS name, or an address to copy it.</p>
    </>
  );
}

export function PeerRow({ p, copy }: { p: Peer; copy: Copy }) {
  const address = preferredAddress(p.ips);
  const details = [
    isolated(p.os),
    isolated(p.owner),
    p.online ? "online" : formatLastSeen(p.lastSeen),
    p.exitNode ? "exit node" : "",
  ]
    .filter((part) => part)
    .join(" · ");
  return (
    // Named by the device alone: its content would read as one run of name, details and address.
    <li className={p.online ? "peer" : "peer offline"} aria-label={p.name || undefined}>
      <span className={p.online ? "dot connected" : "dot"}></span>
      <div className="grow">
        <button className="link strong" title={p.dnsName || undefined} onClick={() => copy(p.dnsName || p.name)}>
          {p.name}
        </button>
        <p className="muted small">{details}</p>
      </div>
      {address && (
        <button className="link mono small" title="Copy address" onClick={() => copy(address)}>
          {address}
        </button>
      )}
    </li>
  );
}
