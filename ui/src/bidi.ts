// Explicit embeddings, overrides and isolates (UAX #9, section 2).
const EXPLICIT = /[\u202A-\u202E\u2066-\u2069]/;
const FSI = "\u2068";
const PDI = "\u2069";

// `text` as a part of a longer line, so that its directional formatting cannot reach past it:
// whole when it holds none; else inside FIRST STRONG ISOLATE and as many POP DIRECTIONAL ISOLATEs
// as close every isolate it leaves open and then that one, a pop of its own that would close the
// outer isolate dropped. An unclosed override in an owner's name would otherwise lay out the rest
// of a device's details backwards.
export function isolated(text: string): string {
  if (!EXPLICIT.test(text)) return text;
  let open = 0;
  let out = FSI;
  for (const c of text) {
    if (c === PDI) {
      if (open === 0) continue;
      open--;
    } else if (c >= "\u2066" && c <= FSI) {
      open++;
    }
    out += c;
  }
  return out + PDI.repeat(open + 1);
}
