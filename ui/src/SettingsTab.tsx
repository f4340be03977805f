import { useEffect, useRef, useState } from "react";
import { ipc } from "./ipc";
import type { Run } from "./props";
import { Toggle } from "./Toggle";
import type { Snapshot } from "./types";

interface Props {
  snap: Snapshot | null;
  busy: boolean;
  run: Run;
}

export function SettingsTab({ snap, busy, run }: Props) {
  // null until autostart_enabled answers.
  const [autostart, setAutostart] = useState<boolean | null>(null);
  const alive = useRef(false);

  useEffect(() => {
    alive.current = true;
    ipc.autostartEnabled().then(
      (on) => {
        if (alive.current) setAutostart(on === true);
      },
      () => {
        if (alive.current) setAutostart(false);
      },
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const changeAutostart = (on: boolean) =>
    void run(async () => {
      const after = await ipc.setAutostart(on);
      if (alive.current) setAutostart(after === true);
    })();

  const settings = snap?.settings ?? null;
  const lockNetwork = settings === null || busy;

  return (
    <div className="card">
      <Toggle
        label="Launch at login"
        hint="Start Vevodivo Rurored in the menu bar when you log in."
        checked={autostart === true}
        disabled={autostart === null}
        onChange={changeAutostart}
      />
      <Toggle
        label="Accept routes"
        hint="Use subnet routes advertised by other devices."
        checked={settings?.acceptRoutes === true}
        disabled={lockNetwork}
        onChange={(on) => void run(() => ipc.setAcceptRoutes(on))()}
      />
      <Toggle
        label="Use MagicDNS"
        hint="Reach devices by name and use your network's DNS settings."
        checked={settings?.magicDns === true}
        disabled={lockNetwork}
        onChange={(on) => void run(() => ipc.setMagicDns(on))()}
      />
      {snap?.unattendedSupported === true && (
        <Toggle
          label="Stay connected when signed out"
          hint="Keep this computer on your Vevodivo network when Vevodivo Rurored quits, you sign out of Windows, or it restarts."
          checked={settings?.unattended === true}
          disabled={lockNetwork}
          onChange={(on) => void run(() => ipc.setUnattended(on))()}
        />
      )}
      {settings === null ? (
        <p className="muted small">Network settings are available once the service is running.</p>
      ) : (
        settings.controlUrl && <p className="muted small">Control server: {settings.controlUrl}</p>
      )}
    </div>
  );
}
