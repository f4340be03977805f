import { onNavigate, onStatusChanged } from "./ipc";
import type { Snapshot } from "./types";

export interface Following {
  // Ends both subscriptions, once; one still being registered ends when it is.
  end(): void;
}

// The page's two subscriptions, ended together.
export function follow(onSnapshot: (s: Snapshot) => void, onTab: (tab: unknown) => void): Following {
  // A refused subscription is dropped at once: never shown, never retried.
  const subscriptions = [onStatusChanged(onSnapshot), onNavigate(onTab)].map((p) =>
    p.catch(() => undefined),
  );
  let ended = false;
  return {
    end() {
      if (ended) return;
      ended = true;
      for (const s of subscriptions) void s.then((end) => end?.());
    },
  };
}
