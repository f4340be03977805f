import { useEffect, useState } from "react";
import { appVersion } from "./bridge";
import { ipc } from "./ipc";
import type { Snapshot } from "./types";

const MAKER_DOMAIN = "vevodivo.net";

function serviceText(snap: Snapshot | null): string {
  if (snap && snap.version) return snap.version;
  if (snap && !snap.reachable) return "not running";
  return "…";
}

export function AboutTab({ snap }: { snap: Snapshot | null }) {
  const [version, setVersion] = useState("");
  const [notice, setNotice] = useState("");

  useEffect(() => {
    let alive = true;
    appVersion().then(
      (v) => {
        if (alive) setVersion(v == null ? "" : String(v));
      },
      () => undefined,
    );
    ipc.notice().then(
      (text) => {
        if (alive) setNotice(text == null ? "" : String(text));
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <>
      <div className="card">
        <p className="strong">Vevodivo Rurored {version}</p>
        <p className="muted small">Menu-bar client for Vevodivo Networking · {MAKER_DOMAIN}</p>
        <p className="muted small">Service: {serviceText(snap)}</p>
      </div>
      <pre className="notice-text">{notice}</pre>
    </>
  );
}
