import { type ChangeEvent, memo } from "react";
import { isolated } from "./bidi";
import { EXPIRY_WARN_DAYS, ipc } from "./ipc";
import { uniqueKeys } from "./keys";
import { preferredAddress, stripControlUrlPrefix } from "./labels";
import type { Copy, Run, TabProps } from "./props";
import { formatExpiry } from "./time";
import type { ConnState, Device, Peer, Snapshot } from "./types";

// The days left when the sign-in expiry notice is due, else null.
function expiryDue(snap: Snapshot): number | null {
  const days = snap.device?.keyExpiryDays;
  if (snap.state !== "connected" || days == null) return null;
  return days >= 0 && days <= EXPIRY_WARN_DAYS ? days : null;
}

export function StatusTab({ snap, busy, run, copy }: TabProps) {
  if (!snap) return <p className="muted">Checking the Vevodivo Networking service…</p>;

  const device = snap.device;
  const address = device ? preferredAddress(device.ips) : undefined;
  const conflict = Boolean(snap.conflict);
  const foreign = Boolean(snap.settings?.controlUrlForeign);
  const expiryDays = expiryDue(snap);
  const exitPeers = snap.peers.filter((p) => p.exitNodeOption);

  return (
    <>
      {!snap.reachable && <ServiceDownCard socket={snap.socket} />}
      {conflict && <ConflictCard name={snap.conflict!} />}
      {foreign && (
        <div className="card warn">
          <p className="strong">Another coordination server</p>
          <p className="muted">
            This device is set to use <span className="mono">{snap.settings!.controlUrl}</span>, not Vevodivo
            Networking. Switching signs this device out of it and opens Vevodivo sign-in.
          </p>
          <button disabled={busy || conflict} onClick={run(ipc.switchToVevodivo)}>
            Switch to Vevodivo Networking
          </button>
        </div>
      )}
      {snap.state === "needs-approval" && (
        <div className="card notice">
          <p className="strong">Waiting for approval</p>
          <p className="muted">An administrator must approve this device in the Vevodivo Networking admin.</p>
        </div>
      )}
      {expiryDays !== null && (
        <div className="card warn">
          <p className="strong">Sign-in expires {formatExpiry(expiryDays)}</p>
          <p className="muted">Sign in again to keep this device connected.</p>
          <button disabled={busy || foreign} onClick={run(ipc.signIn)}>
            Re-authenticate…
          </button>
        </div>
      )}
      {snap.reachable && (
        <div className="card">
          {device && address ? (
            <DeviceRow device={device} address={address} networkName={snap.networkName} copy={copy} />
          ) : (
            <p className="muted">
              {snap.state === "signing-in"
                ? "Finish signing in in your browser."
                : "Sign in with your Vevodivo account to join your network."}
            </p>
          )}
          <div className="actions">
            <ConnectionAction state={snap.state} busy={busy} conflict={conflict} foreign={foreign} run={run} />
          </div>
        </div>
      )}
      {address && exitPeers.length > 0 && (
        <ExitNodeCard
          peers={exitPeers}
          exitNodeId={snap.exitNodeId}
          disabled={busy || snap.state !== "connected"}
          run={run}
        />
      )}
      {snap.health.length > 0 && <HealthCard messages={snap.health} />}
      {snap.reachable && snap.error && <p className="error">{stripControlUrlPrefix(snap.error)}</p>}
      <div className="actions">
        <button className="secondary" onClick={run(ipc.openAdmin)}>
          Open admin
        </button>
        {snap.reachable && address && (
          <button className="secondary" disabled={busy} onClick={run(ipc.logOut)}>
            Sign out
          </button>
        )}
      </div>
    </>
  );
}

function ServiceDownCard({ socket }: { socket: string }) {
  return (
    <div className="card notice">
      <p className="strong">The Vevodivo Networking service is not running.</p>
      <p className="muted">
        Vevodivo Rurored controls the Vevodivo Networking service (derudarid) on this computer. Install it, or start
        it if it is installed; this window updates by itself once it answers.
      </p>
      <p className="mono small muted">{socket}</p>
    </div>
  );
}

function ConflictCard({ name }: { name: string }) {
  return (
    <div className="card warn" role="alert">
      <p className="strong">{name} is running</p>
      <p className="muted">
        Quit it, and remove it from your login items, before connecting Vevodivo Networking. Both would route the same
        100.64.0.0/10 addresses and DNS (100.100.100.100), so Vevodivo stays disconnected while it runs.
      </p>
    </div>
  );
}

interface DeviceRowProps {
  device: Device;
  address: string;
  networkName: string;
  copy: Copy;
}

function DeviceRow({ device, address, networkName, copy }: DeviceRowProps) {
  return (
    <>
      <div className="row">
        <div className="grow">
          <p className="strong" title={device.name}>
            {device.name}
          </p>
          <p className="muted small">{device.os ? `This device · ${device.os}` : "This device"}</p>
        </div>
        <button className="link mono" title="Copy address" onClick={() => copy(address)}>
          {address}
        </button>
      </div>
      {networkName && <p className="muted small">Network: {networkName}</p>}
    </>
  );
}

interface ActionProps {
  state: ConnState;
  busy: boolean;
  conflict: boolean;
  foreign: boolean;
  run: Run;
}

// The one connection action that fits the state, if any.
function ConnectionAction({ state, busy, conflict, foreign, run }: ActionProps) {
  switch (state) {
    case "needs-login":
    case "signing-in":
      return (
        <button disabled={busy || conflict || foreign} onClick={run(ipc.signIn)}>
          {state === "needs-login" ? "Sign in with Vevodivo SSO" : "Open sign-in page again"}
        </button>
      );
    case "disconnected":
      return (
        <button disabled={busy || conflict} onClick={run(ipc.rurored)}>
          Rurored
        </button>
      );
    case "connected":
    case "starting":
      return (
        <button disabled={busy} onClick={run(ipc.disconnect)}>
          Disconnect
        </button>
      );
    default:
      return null;
  }
}

interface ExitNodeProps {
  peers: Peer[];
  exitNodeId: string;
  disabled: boolean;
  run: Run;
}

// Controlled by the snapshot: a choice only asks for the change, and the
// selector shows it once a later snapshot carries it.
function ExitNodeCard({ peers, exitNodeId, disabled, run }: ExitNodeProps) {
  const choose = (e: ChangeEvent<HTMLSelectElement>) => {
    const id = e.target.value;
    void run(() => ipc.setExitNode(id))();
  };
  const keys = uniqueKeys(peers.map((p) => p.id));
  return (
    <div className="card">
      <label className="field">
        <span>Exit node</span>
        <select value={exitNodeId ?? ""} disabled={disabled} onChange={choose}>
          <option value="">None</option>
          {peers.map((p, i) => (
            <ExitNodeOption key={keys[i]} peer={p} chosen={p.id === exitNodeId} />
          ))}
        </select>
      </label>
    </div>
  );
}

// Drawn again only for a device that changed: a change of the snapshot mostly carries the same
// device objects, and thousands of exit nodes would otherwise be compared each time.
const ExitNodeOption = memo(function ExitNodeOption({ peer, chosen }: { peer: Peer; chosen: boolean }) {
  return (
    <option value={peer.id} disabled={!peer.online && !chosen}>
      {peer.online ? peer.name : `${isolated(peer.name)} (offline)`}
    </option>
  );
});

function HealthCard({ messages }: { messages: string[] }) {
  const keys = uniqueKeys(messages);
  return (
    <div className="card">
      <p className="strong small">Service messages</p>
      <ul className="health">
        {messages.map((message, i) => (
          <li key={keys[i]}>{message}</li>
        ))}
      </ul>
    </div>
  );
}
