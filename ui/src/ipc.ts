import { invoke, listen } from "./bridge";
import type { Snapshot } from "./types";

// One wrapper per back-end command. They hand back the bridge's promise
// as it is: the callers decide what a failure means.
export const ipc = {
  snapshot: () => invoke<Snapshot>("get_snapshot"),
  refresh: () => invoke<Snapshot>("refresh"),
  signIn: () => invoke<null>("sign_in"),
  switchToVevodivo: () => invoke<null>("sign_in", { resetControl: true }),
  rurored: () => invoke<null>("rurored"),
  disconnect: () => invoke<null>("disconnect"),
  logOut: () => invoke<null>("log_out"),
  setExitNode: (id: string) => invoke<null>("set_exit_node", { id }),
  setAcceptRoutes: (on: boolean) => invoke<null>("set_accept_routes", { on }),
  setMagicDns: (on: boolean) => invoke<null>("set_magic_dns", { on }),
  setUnattended: (on: boolean) => invoke<null>("set_unattended", { on }),
  copy: (text: string) => invoke<null>("copy_text", { text }),
  openAdmin: () => invoke<null>("open_admin"),
  notice: () => invoke<string>("notice"),
  autostartEnabled: () => invoke<boolean>("autostart_enabled"),
  setAutostart: (on: boolean) => invoke<boolean>("set_autostart", { on }),
};

export const EXPIRY_WARN_DAYS = 14;

export function onStatusChanged(callback: (snapshot: Snapshot) => void): Promise<() => void> {
  return listen<Snapshot>("status-changed", (event) => callback(event.payload));
}

export function onNavigate(callback: (tab: unknown) => void): Promise<() => void> {
  return listen<unknown>("navigate", (event) => callback(event.payload));
}
