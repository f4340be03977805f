// Sample data for the browser run.

const HOUR_MS = 3_600_000;

function peer(over) {
  return {
    id: "",
    name: "",
    dnsName: "",
    ips: [],
    os: "linux",
    online: true,
    exitNode: false,
    exitNodeOption: false,
    lastSeen: null,
    owner: "Ann Example",
    ...over,
  };
}

export function browserSnapshot(now) {
  return {
    reachable: true,
    state: "connected",
    backendState: "Running",
    error: null,
    socket: "/run/vevodivo/derudarid.sock",
    version: "1.80.2",
    device: {
      name: "laptop",
      dnsName: "laptop.example.ts.net",
      ips: ["100.101.102.103", "fd7a:115c:a1e0::1"],
      os: "linux",
      keyExpiry: null,
      keyExpiryDays: null,
    },
    networkName: "ann@example.com",
    magicDnsSuffix: "example.ts.net",
    peers: [
      peer({ id: "n1", name: "build-box", dnsName: "build-box.example.ts.net", ips: ["100.88.1.4", "fd7a::4"], exitNodeOption: true }),
      peer({ id: "n2", name: "nas", dnsName: "nas.example.ts.net", ips: ["100.88.1.9"] }),
      peer({ id: "n3", name: "exit-fra", dnsName: "exit-fra.example.ts.net", ips: ["100.88.2.1"], online: false, exitNodeOption: true, lastSeen: new Date(now - 26 * HOUR_MS).toISOString() }),
      peer({ id: "n4", name: "phone", dnsName: "phone.example.ts.net", ips: ["100.88.3.7"], os: "iOS", online: false, owner: "Bo Example", lastSeen: new Date(now - 3 * HOUR_MS).toISOString() }),
    ],
    exitNodeId: "",
    settings: {
      controlUrl: "https://login.vevodivo.net",
      controlUrlForeign: false,
      unattended: false,
      acceptRoutes: false,
      magicDns: true,
      wantRunning: true,
    },
    health: [],
    conflict: null,
    unattendedSupported: false,
  };
}

export const NOTICE = [
  "Vevodivo Rurored",
  "",
  "Copyright © Vevodivo. All rights reserved.",
  "",
  "The networking core is a modified fork of an open-source",
  "WireGuard-based mesh networking client, BSD 3-Clause licence.",
].join("\n");

// The stylesheet's rules in order; the media block lists its own rules.
export const EXPECTED_RULES = [
  ":root",
  ["@media (prefers-color-scheme: dark)", ":root"],
  "*",
  "body",
  "p",
  ".panel",
  "header",
  "h1",
  ".pill",
  ".dot",
  ".connected .dot, .dot.connected",
  ".starting .dot, .signing-in .dot, .needs-approval .dot",
  ".needs-login .dot, .unavailable .dot",
  ".tabs",
  ".tab",
  ".tab.active",
  ".count",
  ".body",
  ".card",
  ".card.warn",
  ".card.notice",
  ".row",
  ".grow",
  ".strong",
  ".muted",
  ".small",
  ".mono",
  ".actions",
  "button",
  ".actions button",
  "button.secondary",
  "button.link",
  "button.link:hover",
  "button:disabled",
  ".field",
  "select, .search",
  ".search",
  ".peers",
  ".peer",
  ".peer.offline",
  ".peer .grow p",
  ".toggle",
  ".toggle.disabled",
  ".toggle input",
  ".health",
  ".error",
  ".notice-text",
  ".toast",
];
