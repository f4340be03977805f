import { Fragment, useCallback, useEffect, useState } from "react";
import { AboutTab } from "./AboutTab";
import { follow } from "./follow";
import { ipc } from "./ipc";
import { stateLabel, stripControlUrlPrefix } from "./labels";
import { PeersTab } from "./PeersTab";
import type { Copy, Run } from "./props";
import { SettingsTab } from "./SettingsTab";
import { StatusTab } from "./StatusTab";
import { isTabId, PANEL_ID, TabBar, type TabId, tabElementId } from "./TabBar";
import type { Snapshot } from "./types";

export const TOAST_MS = 1600;

export function App() {
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);
  const [tab, setTab] = useState<TabId>("status");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [toast, setToast] = useState<string | null>(null);

  const runAction = useCallback<Run>(
    (action) => async () => {
      setBusy(true);
      setError(null);
      try {
        await action();
      } catch (e) {
        setError(stripControlUrlPrefix(e));
      } finally {
        setBusy(false);
      }
    },
    [],
  );

  const copy = useCallback<Copy>(async (text) => {
    try {
      await ipc.copy(text);
      setToast(`Copied ${text}`);
    } catch (e) {
      setError(String(e));
    }
  }, []);

  useEffect(() => {
    let alive = true;
    const take = (s: Snapshot) => {
      if (alive) setSnapshot(s);
    };
    const navigate = (payload: unknown) => {
      if (alive && isTabId(payload)) setTab(payload);
    };
    ipc.snapshot().then(take, (e) => {
      if (alive) setError(String(e));
    });
    ipc.refresh().then(take, () => undefined);
    let following = follow(take, navigate);
    // React does not unmount when the document goes away, so the shell is
    // told here too. A page brought back from the back-forward cache
    // follows again and catches up on what it missed.
    const hide = () => following.end();
    const show = (e: PageTransitionEvent) => {
      if (!e.persisted) return;
      following = follow(take, navigate);
      ipc.refresh().then(take, () => undefined);
    };
    window.addEventListener("pagehide", hide);
    window.addEventListener("pageshow", show);
    return () => {
      alive = false;
      window.removeEventListener("pagehide", hide);
      window.removeEventListener("pageshow", show);
      following.end();
    };
  }, []);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  const state = snapshot ? String(snapshot.state) : "unavailable";
  const label = snapshot ? stateLabel(snapshot.state) : "…";
  const peers = snapshot?.peers ?? [];
  const online = peers.filter((p) => p.online).length;

  return (
    <main className="panel">
      <header>
        <h1>Vevodivo Rurored</h1>
        <span className={`pill ${state}`} role="status">
          <span className="dot"></span>
          {/* A new text node for a new label: WebKit reports a live region's new child, not a
              changed text. */}
          <Fragment key={label}>{label}</Fragment>
        </span>
      </header>
      <TabBar active={tab} online={peers.length > 0 ? online : null} onSelect={setTab} />
      <section className="body" role="tabpanel" id={PANEL_ID} aria-labelledby={tabElementId(tab)} tabIndex={0}>
        {tab === "status" && <StatusTab snap={snapshot} busy={busy} run={runAction} copy={copy} />}
        {tab === "peers" && <PeersTab snap={snapshot} copy={copy} />}
        {tab === "settings" && <SettingsTab snap={snapshot} busy={busy} run={runAction} />}
        {tab === "about" && <AboutTab snap={snapshot} />}
      </section>
      {error ? (
        <p className="error" role="alert">
          {error}
        </p>
      ) : null}
      {toast ? (
        <div className="toast" role="status">
          <Fragment key={toast}>{toast}</Fragment>
        </div>
      ) : null}
    </main>
  );
}
