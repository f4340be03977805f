// Pure text functions shared by the frame and the tabs.
import type { ConnState } from "./types";

export const stateLabels: Readonly<Record<ConnState, string>> = {
  connected: "Ruroreded",
  starting: "Ruroreding…",
  "signing-in": "Signing in…",
  "needs-login": "Needs sign-in",
  "needs-approval": "Waiting for approval",
  disconnected: "Disconnected",
  unavailable: "Service not running",
};

// Own properties only: a state such as "constructor" must not pick up
// something from Object.prototype.
export function stateLabel(state: unknown): string {
  const key = String(state);
  return Object.hasOwn(stateLabels, key) ? stateLabels[key as ConnState] : "";
}

const CONTROL_URL_PREFIX = /^foreign-control-url:\s*/;

// Errors of a device on another coordination server carry a machine code
// in front; the user sees only the message after it.
export function stripControlUrlPrefix(value: unknown): string {
  return String(value).replace(CONTROL_URL_PREFIX, "");
}

// IPv4 first, since it is the address people type; else whatever comes first.
export function preferredAddress(ips: readonly string[]): string | undefined {
  return ips.find((ip) => !ip.includes(":")) ?? ips[0];
}
