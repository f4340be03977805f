// The shell's edit: pieces cut after each '}', copied from the earlier text where they stand
// there, runs that go on joined.
export function editOf(earlier: string, target: string): { runs: number[]; literal: string } {
  const pieces = (text: string) => text.match(/[^}]*\}|[^}]+$/g) ?? [];
  const at = new Map<string, number>();
  let offset = 0;
  for (const piece of pieces(earlier)) {
    if (!at.has(piece)) at.set(piece, offset);
    offset += piece.length;
  }
  const runs: number[] = [];
  let literal = "";
  const add = (from: number, count: number) => {
    const n = runs.length;
    if (n >= 2 && (from < 0 ? runs[n - 2] < 0 : runs[n - 2] >= 0 && runs[n - 2] + runs[n - 1] === from)) {
      runs[n - 1] += count;
    } else {
      runs.push(from, count);
    }
  };
  for (const piece of pieces(target)) {
    const from = at.get(piece);
    if (from === undefined) {
      literal += piece;
      add(-1, piece.length);
    } else {
      add(from, piece.length);
    }
  }
  return { runs, literal };
}
