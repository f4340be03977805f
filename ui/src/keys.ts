// React keys for a list drawn from the daemon's texts. Ids, names and messages can repeat
// (a device without an id, the same warning twice), and React, given one key twice, keeps a
// stale item on screen at the next change of the list. Each text keys its first item; a repeat
// gets a key that no item of the list has.
export function uniqueKeys(texts: readonly string[]): readonly string[] {
  const given = new Set(texts);
  if (given.size === texts.length) return texts;
  const used = new Set<string>();
  return texts.map((text) => {
    let key = text;
    for (let n = 1; used.has(key) || (key !== text && given.has(key)); n++) key = `${text}\u0000${n}`;
    used.add(key);
    return key;
  });
}
