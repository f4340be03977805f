import { describe, expect, it } from "vitest";
import { applyEdit } from "../src/bridge";
import { parseText } from "../src/parsedText";
import { editOf } from "./edits";

// Equal to JSON.parse's value to the last own member: names in their order, the prototypes, and
// a member named __proto__ kept as a member.
function expectSameAsJsonParse(text: string, value: unknown) {
  const want: unknown = JSON.parse(text);
  const shape = (v: unknown): unknown => {
    if (Array.isArray(v)) return ["array", v.map(shape)];
    if (v !== null && typeof v === "object") {
      return [
        Object.getPrototypeOf(v) === Object.prototype,
        Object.getOwnPropertyNames(v).map((k) => [k, shape((v as Record<string, unknown>)[k])]),
      ];
    }
    return [typeof v, v];
  };
  expect(shape(value)).toEqual(shape(want));
}

const long = (n: number) =>
  `[${Array.from({ length: n }, (_, i) => `{"i":${i},"s":"${"x".repeat(i % 50)}"}`).join(",")}]`;

describe("a whole text", () => {
  const cases = [
    { name: "scalars", text: '[1,-0.5e3,true,false,null,"a"]' },
    { name: "space between every token", text: ' \t\r\n{ "a" : [ 1 , { } , [ ] ] , "b" : "c" } \n' },
    {
      name: "escapes and characters beyond the BMP",
      text: '{"a\\"b":"\\u2028\\\\\\/\\n😀 Zoë","\\ud800":"\\udfff"}',
    },
    { name: "a member named __proto__", text: '{"__proto__":{"x":1},"y":[{"__proto__":[]}]}' },
    { name: "a member given twice keeps its first place", text: '{"a":1,"b":2,"a":{"c":3}}' },
    { name: "names that look like indexes", text: '{"b":1,"2":2,"1":3}' },
    { name: "a large array parsed member by member", text: long(600) },
    {
      name: "large objects with __proto__ and repeated names",
      text: `{"__proto__":${long(300)},"z":${long(300)},"z":{"__proto__":1,"q":"${"y".repeat(5000)}"}}`,
    },
    {
      name: "a long text with brackets and quotes inside",
      text: `["${"}]\\\"{[".repeat(2000)}",{"k":"${"]".repeat(5000)}"}]`,
    },
  ];
  it.each(cases)("$name", ({ text }) => {
    expectSameAsJsonParse(text, parseText(text).value);
  });

  const broken = [
    { name: "empty", text: "" },
    { name: "only space", text: "  " },
    { name: "unclosed object", text: '{"a":1' },
    { name: "unclosed large array", text: long(600).slice(0, -1) },
    { name: "text after the value", text: "[1] 2" },
    { name: "text after a large value", text: long(600) + "]" },
    { name: "a trailing comma in a large array", text: long(600).slice(0, -1) + ",]" },
    { name: "a name that is not text", text: `{"a":${long(600)},1:2}` },
    { name: "a control character in a text", text: `{"a":${long(600)},"b":"\u0001"}` },
    { name: "a bad number", text: `{"a":${long(600)},"b":01}` },
    { name: "a bad literal", text: `{"a":${long(600)},"b":tru}` },
    { name: "mismatched brackets", text: '{"a":[1}]' },
    { name: "an unterminated text", text: `{"a":${long(600)},"b":"x` },
  ];
  it.each(broken)("throws as JSON.parse does for $name", ({ text }) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    expect(() => parseText(text)).toThrow(SyntaxError);
  });
});

interface Peer {
  id: string;
  name: string;
  ips: string[];
  online: boolean;
}

function status(peers: Peer[], over: Record<string, unknown> = {}) {
  const device = { name: "laptop", ips: ["100.64.0.1"] };
  return JSON.stringify({ state: "connected", device, peers, health: [], ...over });
}

const peers = Array.from({ length: 300 }, (_, i) => ({
  id: `n${i}`,
  name: i % 7 === 0 ? `büro}{"${i}😀` : `peer-${i}`,
  ips: [`100.64.1.${i}`],
  online: i % 3 !== 0,
}));

// The next text from its edit, parsed with the one before.
function next(earlier: ReturnType<typeof parseText>, text: string) {
  const { runs, literal } = editOf(earlier.text, text);
  const rebuilt = applyEdit(earlier.text, runs, literal);
  expect(rebuilt).toBe(text);
  return parseText(text, earlier, runs);
}

describe("a text made by an edit", () => {
  it("takes again the objects it copies and parses what changed, edit after edit", () => {
    let parsed = parseText(status(peers));
    let now = peers;
    for (let round = 1; round <= 4; round++) {
      const before = parsed.value as { peers: Peer[] };
      // Some of them with a '}' in their names, which the shell's pieces cut through.
      const changes = (i: number) => i % 50 === round || i === 21 * round;
      now = now.map((p, i) => (changes(i) ? { ...p, online: !p.online } : p));
      parsed = next(parsed, status(now, { health: [`round ${round}`] }));
      expectSameAsJsonParse(parsed.text, parsed.value);
      const after = parsed.value as { peers: Peer[] };
      const changed = now.map((_, i) => changes(i));
      expect(after.peers.map((p, i) => p === before.peers[i])).toEqual(changed.map((c) => !c));
    }
  });

  it.each([
    { name: "devices that trade places", change: (p: Peer[]) => [...p.slice(150), ...p.slice(0, 150)] },
    { name: "devices that go and come", change: (p: Peer[]) => [...p.slice(0, 100), ...p.slice(120), p[110]] },
    { name: "no devices left", change: () => [] },
    { name: "a device copied into another member", change: (p: Peer[]) => p.slice(0, 5) },
  ])("is JSON.parse's value for $name", ({ name, change }) => {
    const first = parseText(status(peers));
    const over = name.startsWith("a device copied") ? { device: peers[8], extra: [peers[9], { x: peers[10] }] } : {};
    const second = next(first, status(change(peers), over));
    expectSameAsJsonParse(second.text, second.value);
    expectSameAsJsonParse(status(peers), first.value);
  });

  it("parses again an array whose last units the edit does not copy", () => {
    const earlier = `{"x":[1,2],"pad":${long(600)}}`;
    const first = parseText(earlier);
    // "[1," is copied, "3" is new, the rest copied: the array starts in a copy but does not end there.
    const runs = [0, 8, -1, 1, 9, earlier.length - 9];
    const text = applyEdit(earlier, runs, "3")!;
    expect(text.startsWith('{"x":[1,3]')).toBe(true);
    const second = parseText(text, first, runs);
    expect((second.value as { x: number[] }).x).toEqual([1, 3]);
    expect((second.value as { pad: unknown[] }).pad).toBe((first.value as { pad: unknown[] }).pad);
  });

  it("is the same value when nothing changed", () => {
    const first = parseText(status(peers));
    expect(next(first, first.text).value).toBe(first.value);
  });

  it("throws as JSON.parse does when the new text does not parse", () => {
    const first = parseText(status(peers));
    const text = status(peers).replace('"health":[]', '"health":[');
    const { runs } = editOf(first.text, text);
    expect(() => parseText(text, first, runs)).toThrow(SyntaxError);
  });
});

// Texts of every shape, made from a seed, and edits of one into another cut at each '}' as the
// shell cuts them: whatever the edit copies and wherever it puts it, the value is JSON.parse's.
describe("random texts and edits", () => {
  function random(seed: number) {
    return () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
  }
  function value(draw: () => number, depth: number): unknown {
    const pick = draw();
    if (depth > 3 || pick < 0.3) {
      const texts = ["a", "}", "{", "]", '"', "\\", "ü😀", "__proto__", "1"];
      return [null, true, 1.5, -2, texts[Math.floor(draw() * texts.length)].repeat(1 + Math.floor(draw() * 3))][
        Math.floor(draw() * 5)
      ];
    }
    const size = Math.floor(draw() * (depth === 0 ? 400 : 6));
    if (pick < 0.6) return Array.from({ length: size }, () => value(draw, depth + 1));
    const object: Record<string, unknown> = {};
    for (let i = 0; i < size; i++) {
      Object.defineProperty(object, ["id", "}", "__proto__", "n" + i][i % 4], {
        value: value(draw, depth + 1),
        enumerable: true,
        configurable: true,
        writable: true,
      });
    }
    return object;
  }

  it.each(Array.from({ length: 20 }, (_, seed) => ({ seed })))("seed $seed", ({ seed }) => {
    const draw = random(seed + 1);
    let now = value(draw, 0);
    let parsed = parseText(JSON.stringify(now));
    for (let round = 0; round < 4; round++) {
      // Most of the last value kept, some of its members replaced or moved, or a new value.
      if (Array.isArray(now) && draw() < 0.8) {
        const last: unknown[] = now;
        const moved = (i: number) => last[(i * 7) % last.length];
        now = last.map((member, i) => (draw() < 0.05 ? value(draw, 1) : draw() < 0.05 ? moved(i) : member));
      } else {
        now = value(draw, 0);
      }
      const text = JSON.stringify(now);
      // A space here and there, which the shell's texts never have but JSON allows.
      const spaced = round % 2 ? text.replace(/,/g, (c) => (draw() < 0.1 ? " ,\n" : c)) : text;
      parsed = next(parsed, spaced);
      expectSameAsJsonParse(spaced, parsed.value);
    }
  });
});

// Texts JSON.stringify never writes (numbers beyond a double, -0, big integers, repeated names,
// escapes, space anywhere) and edits cut anywhere, not only after a '}': an object or array is
// taken again wherever the edit copies it whole, and the value is still JSON.parse's.
describe("odd texts and edits cut anywhere", () => {
  const atoms = ["1e400", "-0", "-0.0", "12345678901234567890123", "1E+2", "-1e-400", "true", "null", '"\\u0000"'];
  const moreAtoms = ['"\\ud800"', '"😀}"', '"{["', '"\\\\"', '"\\""', '""', '"__proto__"'];
  const names = ['"__proto__"', '"a"', '"a"', '"1"', '"4294967295"', '"constructor"', '"}"', '"\\u005f_proto__"'];
  function random(seed: number) {
    return () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
  }
  function text(draw: () => number, depth: number): string {
    const pick = <T,>(list: readonly T[]) => list[Math.floor(draw() * list.length)];
    const space = () => (draw() < 0.1 ? pick([" ", "\n", "\t", "\r"]) : "");
    const p = draw();
    if (depth > 4 || p < 0.35) return space() + pick([...atoms, ...moreAtoms]) + space();
    // Some large enough to be parsed member by member.
    const size = Math.floor(draw() * (depth < 2 && draw() < 0.3 ? 120 : 6));
    const members = Array.from({ length: size }, () =>
      p < 0.65 ? text(draw, depth + 1) : `${space()}${pick(names)}${space()}:${text(draw, depth + 1)}`,
    );
    const [open, close] = p < 0.65 ? ["[", "]"] : ["{", "}"];
    return `${space()}${open}${members.join(",")}${size ? "" : space()}${close}${space()}`;
  }
  // The target cut at random places, often a unit or two from a closing bracket, each part
  // copied from the earlier text where it stands there.
  function cutAnywhere(draw: () => number, earlier: string, target: string) {
    const runs: number[] = [];
    let literal = "";
    for (let i = 0; i < target.length; ) {
      const close = target.slice(i + 1).search(/[}\]]/);
      const near = close < 0 ? 1 : Math.max(1, close + Math.floor(draw() * 6) - 3);
      const part = target.slice(i, i + (draw() < 0.5 ? near : 1 + Math.floor(draw() * 200)));
      // Any place the part stands, not only its first: what follows it there may differ.
      const later = earlier.indexOf(part, Math.floor(draw() * earlier.length));
      const from = later >= 0 ? later : earlier.indexOf(part);
      if (from >= 0) runs.push(from, part.length);
      else {
        runs.push(-1, part.length);
        literal += part;
      }
      i += part.length;
    }
    return { runs, literal };
  }
  // Most of the text kept, some of its scalars replaced (where that leaves JSON).
  function changed(draw: () => number, earlier: string): string {
    if (draw() < 0.15) return text(draw, 0);
    let out = earlier;
    for (let k = 0; k < 4; k++) {
      const atom = atoms[Math.floor(draw() * atoms.length)];
      const at = out.indexOf(atom, Math.floor(draw() * out.length));
      if (at < 0) continue;
      const next = out.slice(0, at) + atoms[Math.floor(draw() * atoms.length)] + out.slice(at + atom.length);
      try {
        JSON.parse(next);
        out = next;
      } catch {
        // part of a longer token
      }
    }
    return out;
  }

  it.each(Array.from({ length: 40 }, (_, seed) => ({ seed })))("seed $seed", ({ seed }) => {
    const draw = random(seed + 1);
    let parsed = parseText(text(draw, 0));
    for (let round = 0; round < 10; round++) {
      const target = changed(draw, parsed.text);
      const { runs, literal } = cutAnywhere(draw, parsed.text, target);
      expect(applyEdit(parsed.text, runs, literal)).toBe(target);
      parsed = parseText(target, parsed, runs);
      expectSameAsJsonParse(target, parsed.value);
    }
  });
});
