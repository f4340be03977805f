import type { Device, Peer, Settings, Snapshot } from "../src/types";

export function peer(over: Partial<Peer> = {}): Peer {
  return {
    id: "n1",
    name: "alpha",
    dnsName: "alpha.example.ts.net",
    ips: ["100.64.0.2", "fd7a::2"],
    os: "linux",
    online: true,
    exitNode: false,
    exitNodeOption: false,
    lastSeen: null,
    owner: "ann@example.com",
    ...over,
  };
}

export function device(over: Partial<Device> = {}): Device {
  return {
    name: "laptop",
    dnsName: "laptop.example.ts.net",
    ips: ["100.64.0.1", "fd7a::1"],
    os: "linux",
    keyExpiry: null,
    keyExpiryDays: null,
    ...over,
  };
}

export function settings(over: Partial<Settings> = {}): Settings {
  return {
    controlUrl: "",
    controlUrlForeign: false,
    unattended: false,
    acceptRoutes: false,
    magicDns: true,
    wantRunning: true,
    ...over,
  };
}

// A connected device on the default server with no peers.
export function snapshot(over: Partial<Snapshot> = {}): Snapshot {
  return {
    reachable: true,
    state: "connected",
    backendState: "Running",
    error: null,
    socket: "/run/vevodivo/derudarid.sock",
    version: "1.80.0",
    device: device(),
    networkName: "example.com",
    magicDnsSuffix: "example.ts.net",
    peers: [],
    exitNodeId: "",
    settings: settings(),
    health: [],
    conflict: null,
    unattendedSupported: false,
    ...over,
  };
}

// What the back end sends while the daemon's socket cannot be reached.
export function unreachable(over: Partial<Snapshot> = {}): Snapshot {
  return snapshot({
    reachable: false,
    state: "unavailable",
    backendState: "",
    version: "",
    device: null,
    networkName: "",
    magicDnsSuffix: "",
    settings: null,
    ...over,
  });
}
