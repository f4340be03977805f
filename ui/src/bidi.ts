// Explicit embeddings, overrides and isolates (UAX #9, section 2).
const EXPLICIT = /[\u202A-\u202E\u2066-\u2069]/;
// Paragraph separators (UAX #9, table 4, class B); CR LF is one.
const PARAGRAPH_BREAK = /\r\n|[\n\r\u001C-\u001E\u0085\u2029]/y;
const FSI = "\u2068";
const PDI = "\u2069";

// `text` as a part of a longer line, so that its directional formatting cannot reach past it:
// whole when it holds none; else inside FIRST STRONG ISOLATE and as many POP DIRECTIONAL ISOLATEs
// as close every isolate it leaves open and then that one, a pop of its own that would close the
// outer isolate dropped. A paragraph separator ends every isolate, the outer one too: it is set
// between a close and a new FIRST STRONG ISOLATE. An unclosed override in an owner's name would
// otherwise lay out the rest of a device's details backwards.
export function isolated(text: string): string {
  if (!EXPLICIT.test(text)) return text;
  let open = 0;
  let out = FSI;
  for (let at = 0; at < text.length; ) {
    PARAGRAPH_BREAK.lastIndex = at;
    const paragraph = PARAGRAPH_BREAK.exec(text);
    if (paragraph) {
      out += PDI.repeat(open + 1) + paragraph[0] + FSI;
      open = 0;
      at += paragraph[0].length;
      continue;
    }
    const c = String.fromCodePoint(text.codePointAt(at) ?? 0);
    at += c.length;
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
