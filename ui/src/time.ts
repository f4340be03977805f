const MINUTE_MS = 60_000;

// RFC 3339 section 5.6 date-time. Engines' own date parsing also takes texts
// like "7" or a time without an offset, which name no instant.
const DATE_TIME = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/i;

export function formatExpiry(days: number): string {
  if (days <= 0) return "today";
  if (days === 1) return "tomorrow";
  return `in ${days} days`;
}

// Each step rounds the already rounded value of the step before, so the
// boundaries follow the rounded minutes and hours, not the raw time.
export function formatLastSeen(lastSeen: unknown, now: number = Date.now()): string {
  if (typeof lastSeen !== "string" || !DATE_TIME.test(lastSeen)) return "offline";
  const at = Date.parse(lastSeen.toUpperCase());
  if (Number.isNaN(at)) return "offline";
  const minutes = Math.round((now - at) / MINUTE_MS);
  if (minutes < 2) return "seen just now";
  if (minutes < 60) return `seen ${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 48) return `seen ${hours} h ago`;
  return `seen ${Math.round(hours / 24)} days ago`;
}
