import type { Snapshot } from "./types";

// runAction: wraps one command so that it can serve as an event handler.
export type Run = (action: () => Promise<unknown>) => () => Promise<void>;
export type Copy = (text: string) => Promise<void>;

export interface TabProps {
  snap: Snapshot | null;
  busy: boolean;
  run: Run;
  copy: Copy;
}
