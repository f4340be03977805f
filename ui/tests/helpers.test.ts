import { describe, expect, it } from "vitest";
import { isolated } from "../src/bidi";
import { preferredAddress, stateLabel, stripControlUrlPrefix } from "../src/labels";
import { filterPeers } from "../src/search";
import { formatExpiry, formatLastSeen } from "../src/time";
import { peer } from "./snapshots";

describe("stripControlUrlPrefix", () => {
  it.each([
    // name, input, output
    ["prefix and one blank", "foreign-control-url: Use the switch.", "Use the switch."],
    ["prefix and no blank", "foreign-control-url:Use it", "Use it"],
    ["every kind of white space", "foreign-control-url:\t\n\r\f\v\u00a0\ufeff\u2028\u3000x", "x"],
    ["only blanks after it", "foreign-control-url:   ", ""],
    ["only at the very start", " foreign-control-url: x", " foreign-control-url: x"],
    ["only once", "foreign-control-url: foreign-control-url: x", "foreign-control-url: x"],
    ["exact lower case only", "Foreign-Control-URL: x", "Foreign-Control-URL: x"],
    ["other text unchanged", "permission denied", "permission denied"],
    ["non-text converted", 42, "42"],
    ["null converted", null, "null"],
  ])("%s", (_name, input, output) => {
    expect(stripControlUrlPrefix(input)).toBe(output);
  });
});

describe("preferredAddress", () => {
  it.each([
    ["IPv4 after IPv6", ["fd7a::1", "100.64.0.1"], "100.64.0.1"],
    ["first IPv4 of two", ["100.64.0.1", "100.64.0.9"], "100.64.0.1"],
    ["only IPv6 gives the first", ["fd7a::1", "fd7a::2"], "fd7a::1"],
    ["empty list gives none", [], undefined],
  ])("%s", (_name, ips, out) => {
    expect(preferredAddress(ips)).toBe(out);
  });
});

describe("stateLabel", () => {
  it.each([
    ["connected", "Ruroreded"],
    ["starting", "Ruroreding…"],
    ["signing-in", "Signing in…"],
    ["needs-login", "Needs sign-in"],
    ["needs-approval", "Waiting for approval"],
    ["disconnected", "Disconnected"],
    ["unavailable", "Service not running"],
    // Unknown states and names inherited from Object.prototype have no label.
    ["paused", ""],
    ["constructor", ""],
    ["__proto__", ""],
    ["toString", ""],
  ])("%s", (state, label) => {
    expect(stateLabel(state)).toBe(label);
  });
});

describe("formatExpiry", () => {
  it.each([
    [-3, "today"],
    [0, "today"],
    [1, "tomorrow"],
    [2, "in 2 days"],
    [14, "in 14 days"],
  ])("%d days", (days, text) => {
    expect(formatExpiry(days)).toBe(text);
  });
});

describe("formatLastSeen", () => {
  const now = Date.parse("2025-06-01T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const s = 1000;
  const min = 60 * s;
  const h = 60 * min;
  it.each([
    ["null", null, "offline"],
    ["empty", "", "offline"],
    // Not a date: the row must not say "seen NaN days ago".
    ["not a date", "yesterday", "offline"],
    ["a number", 12345, "offline"],
    // Lenient engines read these as dates in 2001; they are not date-times.
    ["a number as text", "7", "offline"],
    ["words and a number", "version 2", "offline"],
    // Without an offset the instant depends on the machine's time zone.
    ["no offset", "2025-06-01T11:50:00", "offline"],
    ["date only", "2025-06-01", "offline"],
    ["89.999 s", ago(89_999), "seen just now"],
    ["90 s rounds up to 2 min", ago(90 * s), "seen 2 min ago"],
    ["59 min 29 s", ago(59 * min + 29 * s), "seen 59 min ago"],
    ["59 min 30 s becomes an hour", ago(59 * min + 30 * s), "seen 1 h ago"],
    ["89 min 30 s", ago(89 * min + 30 * s), "seen 2 h ago"],
    ["47 h 29 min 30 s", ago(47 * h + 29 * min + 30 * s), "seen 2 days ago"],
    ["59 h 29 min 29 s", ago(59 * h + 29 * min + 29 * s), "seen 2 days ago"],
    // 3570 rounded minutes, 60 rounded hours: rounding twice gives 3.
    ["59 h 29 min 30 s", ago(59 * h + 29 * min + 30 * s), "seen 3 days ago"],
    ["ten minutes in the future", ago(-10 * min), "seen just now"],
    ["not UTC but an instant", "2025-06-01T13:50:00+02:00", "seen 10 min ago"],
    ["nanoseconds and a lower-case z", "2025-06-01t11:50:00.123456789z", "seen 10 min ago"],
  ])("%s", (_name, lastSeen, text) => {
    expect(formatLastSeen(lastSeen, now)).toBe(text);
  });
});

describe("filterPeers", () => {
  const peers = [
    peer({ id: "a", name: "Alpha", dnsName: "alpha.net", os: "linux", owner: "Ann", ips: ["100.64.0.2", "FD7A::2"] }),
    peer({ id: "b", name: "beta", dnsName: "beta.net", os: "windows", owner: "Bob", ips: ["100.64.0.3"] }),
    peer({ id: "c", name: "gamma", dnsName: "gamma.net", os: "macOS", owner: "", ips: [] }),
  ];
  it.each([
    ["empty query shows all", "", ["a", "b", "c"]],
    ["blanks alone show all", "  \n ", ["a", "b", "c"]],
    ["name without case", "ALPHA", ["a"]],
    ["dns name", "beta.net", ["b"]],
    ["os with capitals and blanks", "  MACOS ", ["c"]],
    ["owner", "bob", ["b"]],
    ["digits and dots in addresses", "100.64.0", ["a", "b"]],
    // The needle is lower-cased but addresses are not.
    ["letters never match capitals in addresses", "fd7a", []],
    ["order kept", "a", ["a", "b", "c"]],
    ["no match", "zzz", []],
  ])("%s", (_name, query, ids) => {
    expect(filterPeers(peers, query).map((p) => p.id)).toEqual(ids);
  });
});

describe("isolated", () => {
  const FSI = "\u2068";
  const PDI = "\u2069";
  const RLO = "\u202E";
  it.each([
    ["plain text as it is", "laptop_1", "laptop_1"],
    // Right-to-left letters and marks are no formatting that outlives the text.
    ["Hebrew as it is", "\u05E9\u05E8\u05EA", "\u05E9\u05E8\u05EA"],
    ["marks as they are", "a\u200F\u061C", "a\u200F\u061C"],
    ["empty", "", ""],
    ["an override left open", `${RLO}evil`, `${FSI}${RLO}evil${PDI}`],
    ["a closed embedding", "\u202Bab\u202Cc", `${FSI}\u202Bab\u202Cc${PDI}`],
    ["a closed isolate", `\u2067ab${PDI}c`, `${FSI}\u2067ab${PDI}c${PDI}`],
    // Each isolate left open gets its pop before the outer one.
    ["isolates left open", "\u2066a\u2067b", `${FSI}\u2066a\u2067b${PDI}${PDI}${PDI}`],
    // A pop with nothing of the text's to close would close the outer isolate early.
    ["a stray pop", `${PDI}${RLO}x`, `${FSI}${RLO}x${PDI}`],
    ["a stray pop after a closed isolate", `\u2066a${PDI}${PDI}b`, `${FSI}\u2066a${PDI}b${PDI}`],
    ["characters beyond the BMP", `\u{1F600}${RLO}`, `${FSI}\u{1F600}${RLO}${PDI}`],
    // A paragraph separator ends every isolate opened before it: an override after one is
    // isolated anew, and a pop there has nothing of the text's to close.
    ["a line break alone", "a\nb", "a\nb"],
    ["an override after a paragraph separator", `a\u2029${RLO}x`, `${FSI}a${PDI}\u2029${FSI}${RLO}x${PDI}`],
    ["CR LF as one break", `${RLO}a\r\nb`, `${FSI}${RLO}a${PDI}\r\n${FSI}b${PDI}`],
    [
      "an isolate open at a next line",
      `\u2066a\u0085${PDI}${RLO}b`,
      `${FSI}\u2066a${PDI}${PDI}\u0085${FSI}${RLO}b${PDI}`,
    ],
  ])("%s", (_name, text, want) => {
    expect(isolated(text)).toBe(want);
  });
});
