// The application's one version: the repository's VERSION file, which the
// C++ build reads as well. The page's build and tests take it from there.
import { readFileSync } from "node:fs";

export function appVersion() {
  const text = readFileSync(new URL("../../VERSION", import.meta.url), "utf8").trim();
  if (!/^\d+(\.\d+){1,3}$/.test(text)) throw new Error(`VERSION holds ${JSON.stringify(text)}, not a version`);
  return text;
}
