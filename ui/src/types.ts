// The back end's status model, as the "status-changed" event and the
// get_snapshot / refresh answers carry it.

export type ConnState =
  | "connected"
  | "starting"
  | "signing-in"
  | "needs-login"
  | "needs-approval"
  | "disconnected"
  | "unavailable";

export interface Device {
  name: string;
  dnsName: string;
  ips: string[];
  os: string;
  keyExpiry: string | null;
  keyExpiryDays: number | null;
}

export interface Peer {
  id: string;
  name: string;
  dnsName: string;
  ips: string[];
  os: string;
  online: boolean;
  exitNode: boolean;
  exitNodeOption: boolean;
  lastSeen: string | null;
  owner: string;
}

export interface Settings {
  controlUrl: string;
  controlUrlForeign: boolean;
  unattended: boolean;
  acceptRoutes: boolean;
  magicDns: boolean;
  wantRunning: boolean;
}

export interface Snapshot {
  reachable: boolean;
  // The page still copes with a state it does not know (no label, no
  // action), since it never validates what the back end sends.
  state: ConnState;
  backendState: string;
  error: string | null;
  socket: string;
  version: string;
  device: Device | null;
  networkName: string;
  magicDnsSuffix: string;
  peers: Peer[];
  exitNodeId: string;
  settings: Settings | null;
  health: string[];
  conflict: string | null;
  unattendedSupported: boolean;
}
