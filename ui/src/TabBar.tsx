import { type KeyboardEvent, useRef } from "react";
import { flushSync } from "react-dom";

export const TABS = [
  { id: "status", label: "Status" },
  { id: "peers", label: "Devices" },
  { id: "settings", label: "Settings" },
  { id: "about", label: "About" },
] as const;

export type TabId = (typeof TABS)[number]["id"];

export function isTabId(value: unknown): value is TabId {
  return TABS.some((t) => t.id === value);
}

// The element ids that tie each tab to the one panel it controls.
export const PANEL_ID = "tabpanel";
export const tabElementId = (id: TabId) => `tab-${id}`;

// The tab a key moves to from `index` in a row of `count`: the arrows wrap
// around, Home and End go to the ends; null for a key that does not move.
export function tabForKey(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowRight":
      return (index + 1) % count;
    case "ArrowLeft":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

interface Props {
  active: TabId;
  // Devices online, shown after the Devices label; null shows no count.
  online: number | null;
  onSelect: (tab: TabId) => void;
}

// A tab list as screen readers and keyboards expect it: only the selected tab
// is in the Tab order, and the keys select the tab they move to.
export function TabBar({ active, online, onSelect }: Props) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const index = buttons.current.indexOf(e.target as HTMLButtonElement);
    const next = index < 0 ? null : tabForKey(e.key, index, TABS.length);
    if (next === null) return;
    e.preventDefault();
    // The new tab is put on screen first, so that the focus its content takes
    // on mount (the Devices search box) gives way to the tab the key reached.
    flushSync(() => onSelect(TABS[next].id));
    buttons.current[next]?.focus();
  };

  return (
    <nav className="tabs" role="tablist" onKeyDown={onKeyDown}>
      {TABS.map((t, i) => {
        const selected = t.id === active;
        const count = t.id === "peers" ? online : null;
        return (
          <button
            key={t.id}
            ref={(el) => {
              buttons.current[i] = el;
            }}
            id={tabElementId(t.id)}
            role="tab"
            aria-selected={selected ? "true" : "false"}
            // Only the selected tab's content exists; the others control nothing yet.
            aria-controls={selected ? PANEL_ID : undefined}
            // The count alone would be read run together with the label.
            aria-label={count === null ? undefined : `${t.label}, ${count} online`}
            tabIndex={selected ? 0 : -1}
            className={selected ? "tab active" : "tab"}
            onClick={() => onSelect(t.id)}
          >
            {t.label}
            {count === null ? null : <span className="count">{count}</span>}
          </button>
        );
      })}
    </nav>
  );
}
