// A JSON text's value, with where each of its objects and arrays stands in the text, so that
// the value of a text made by an edit of it takes again the objects and arrays the edit copies
// unchanged instead of parsing them anew. At ten thousand devices a status change copies almost
// every device: parsing only what changed spares the page most of its work and its garbage.

export interface ParsedText {
  readonly text: string;
  readonly value: unknown;
  // The objects and arrays by where they stand, in order of their starts; [start, end) in
  // UTF-16 units.
  readonly spans: Spans;
}

interface Spans {
  starts: number[];
  ends: number[];
  values: unknown[];
}

// Containers up to this many units are parsed whole by JSON.parse when they are not taken
// again; larger ones member by member, so that their parts can be taken again next time.
const WHOLE_UNITS = 4096;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

function isSpace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
}

// Ends where a number or a literal may end.
function endsToken(c: number): boolean {
  return c === COMMA || c === CLOSE_BRACE || c === CLOSE_BRACKET || c === COLON || c === QUOTE || isSpace(c);
}

function noSpans(): Spans {
  return { starts: [], ends: [], values: [] };
}

// The first index whose start is at or after `at`.
function firstFrom(starts: readonly number[], at: number): number {
  let low = 0;
  let high = starts.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (starts[mid] < at) low = mid + 1;
    else high = mid;
  }
  return low;
}

// The earlier text's spans that an edit copies whole, where they stand in the new text. `runs`
// are the edit's pairs (from, count) as docs/ipc.md describes them, already checked to fit.
function carried(earlier: Spans, runs: ArrayLike<number>): Spans {
  const out = noSpans();
  let at = 0;
  for (let r = 0; r < runs.length; r += 2) {
    const from = runs[r];
    const count = runs[r + 1];
    if (from >= 0) {
      const shift = at - from;
      const limit = from + count;
      for (let i = firstFrom(earlier.starts, from); i < earlier.starts.length && earlier.starts[i] < limit; i++) {
        if (earlier.ends[i] > limit) continue;
        out.starts.push(earlier.starts[i] + shift);
        out.ends.push(earlier.ends[i] + shift);
        out.values.push(earlier.values[i]);
      }
    }
    at += count;
  }
  return out;
}

class Parser {
  pos = 0;
  private next = 0; // the first reusable span not yet passed
  readonly spans = noSpans();

  constructor(
    private readonly text: string,
    private readonly reusable: Spans,
  ) {}

  parse(): unknown {
    const value = this.value();
    this.skipSpace();
    if (this.pos !== this.text.length) throw new SyntaxError("text after the value");
    return value;
  }

  private skipSpace(): void {
    const text = this.text;
    while (this.pos < text.length && isSpace(text.charCodeAt(this.pos))) this.pos++;
  }

  private record(start: number, end: number, value: unknown): void {
    this.spans.starts.push(start);
    this.spans.ends.push(end);
    this.spans.values.push(value);
  }

  private value(): unknown {
    this.skipSpace();
    const start = this.pos;
    const { starts, ends, values } = this.reusable;
    while (this.next < starts.length && starts[this.next] < start) this.next++;
    if (this.next < starts.length && starts[this.next] === start) {
      // The same units as a value parsed before, so the same value; the spans within it come along.
      const end = ends[this.next];
      const value = values[this.next];
      while (this.next < starts.length && starts[this.next] < end) {
        this.record(starts[this.next], ends[this.next], values[this.next]);
        this.next++;
      }
      this.pos = end;
      return value;
    }
    const c = this.text.charCodeAt(start);
    if (c === OPEN_BRACE || c === OPEN_BRACKET) {
      const end = this.smallEnd(start);
      if (end >= 0) {
        const value: unknown = JSON.parse(this.text.slice(start, end));
        this.record(start, end, value);
        this.pos = end;
        return value;
      }
      const at = this.spans.starts.length;
      this.record(start, start, null);
      const value = c === OPEN_BRACE ? this.object() : this.array();
      this.spans.ends[at] = this.pos;
      this.spans.values[at] = value;
      return value;
    }
    if (c === QUOTE) return this.string();
    let end = start;
    while (end < this.text.length && !endsToken(this.text.charCodeAt(end))) end++;
    this.pos = end;
    return JSON.parse(this.text.slice(start, end));
  }

  // Where the object or array at `start` ends, if within WHOLE_UNITS; else -1. Only brackets
  // outside strings count; JSON.parse checks the rest.
  private smallEnd(start: number): number {
    const text = this.text;
    const limit = Math.min(text.length, start + WHOLE_UNITS);
    let depth = 0;
    for (let i = start; i < limit; i++) {
      const c = text.charCodeAt(i);
      if (c === QUOTE) {
        for (i++; i < limit; i++) {
          const s = text.charCodeAt(i);
          if (s === BACKSLASH) i++;
          else if (s === QUOTE) break;
        }
      } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
        depth++;
      } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
        if (--depth === 0) return i + 1;
      }
    }
    return -1;
  }

  private string(): string {
    const text = this.text;
    const start = this.pos;
    let plain = true;
    let i = start + 1;
    for (; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === QUOTE) break;
      if (c === BACKSLASH) {
        plain = false;
        i++;
      } else if (c < 0x20) {
        plain = false;
      }
    }
    if (i >= text.length) throw new SyntaxError("unterminated string");
    this.pos = i + 1;
    return plain ? text.slice(start + 1, i) : (JSON.parse(text.slice(start, i + 1)) as string);
  }

  private expect(c: number): void {
    this.skipSpace();
    if (this.text.charCodeAt(this.pos) !== c) throw new SyntaxError("unexpected character");
    this.pos++;
  }

  // After the separator or the closing bracket: true for the closing one.
  private closes(close: number): boolean {
    this.skipSpace();
    const c = this.text.charCodeAt(this.pos++);
    if (c === close) return true;
    if (c !== COMMA) throw new SyntaxError("unexpected character");
    return false;
  }

  private object(): Record<string, unknown> {
    const object: Record<string, unknown> = {};
    this.pos++;
    this.skipSpace();
    if (this.text.charCodeAt(this.pos) === CLOSE_BRACE) {
      this.pos++;
      return object;
    }
    do {
      this.skipSpace();
      if (this.text.charCodeAt(this.pos) !== QUOTE) throw new SyntaxError("expected a name");
      const key = this.string();
      this.expect(COLON);
      const value = this.value();
      // As JSON.parse makes it: an own member, also for this name, which assignment would
      // take for the prototype.
      if (key === "__proto__") {
        Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
      } else {
        object[key] = value;
      }
    } while (!this.closes(CLOSE_BRACE));
    return object;
  }

  private array(): unknown[] {
    const array: unknown[] = [];
    this.pos++;
    this.skipSpace();
    if (this.text.charCodeAt(this.pos) === CLOSE_BRACKET) {
      this.pos++;
      return array;
    }
    do {
      array.push(this.value());
    } while (!this.closes(CLOSE_BRACKET));
    return array;
  }
}

// The value of `text`, equal to JSON.parse's, which it throws as JSON.parse does. With `earlier`
// and the `runs` of the edit that made `text` from earlier's text, the objects and arrays the
// edit copies whole are taken again: the same objects, which nobody changes.
export function parseText(text: string, earlier?: ParsedText, runs?: ArrayLike<number>): ParsedText {
  const parser = new Parser(text, earlier && runs ? carried(earlier.spans, runs) : noSpans());
  try {
    return { text, value: parser.parse(), spans: parser.spans };
  } catch {
    // What this parser turns down (or nests deeper than it can go) is for JSON.parse to judge.
    return { text, value: JSON.parse(text), spans: noSpans() };
  }
}
