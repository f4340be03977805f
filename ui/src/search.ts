import type { Peer } from "./types";

// Names and words are matched without case; addresses as they stand.
export function filterPeers(peers: readonly Peer[], query: string): readonly Peer[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return peers;
  return peers.filter(
    (p) =>
      [p.name, p.dnsName, p.os, p.owner].some((text) => text.toLowerCase().includes(needle)) ||
      p.ips.some((ip) => ip.includes(needle)),
  );
}
