// Prints the size of the built script and stylesheet (raw and brotli) and
// checks the shape of dist/: one document, one stylesheet, one script,
// nothing inline, the stylesheet's rules as written in the source, and the
// rules that keep long names inside the window.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const root = new URL("..", import.meta.url).pathname;
const dist = join(root, "dist");
const failures = [];

const top = readdirSync(dist).sort();
const assets = readdirSync(join(dist, "assets")).sort();
const scripts = assets.filter((f) => f.endsWith(".js"));
const styles = assets.filter((f) => f.endsWith(".css"));
if (top.join() !== "assets,index.html") failures.push(`dist/ holds ${top.join(", ")}`);
if (scripts.length !== 1 || styles.length !== 1 || assets.length !== 2) {
  failures.push(`dist/assets/ holds ${assets.join(", ")}`);
}

const html = readFileSync(join(dist, "index.html"), "utf8");
for (const tag of html.match(/<script\b[^>]*>[\s\S]*?<\/script>/g) ?? []) {
  if (!/\bsrc="\/assets\/[^"]+\.js"/.test(tag) || !/>\s*<\/script>$/.test(tag)) failures.push(`inline script: ${tag}`);
}
if (/<style\b|\sstyle=/.test(html)) failures.push("inline style in index.html");

// Selectors in order, with at-rule preludes; whitespace does not count.
const selectors = (css) =>
  [...css.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/([^{}]+)\{/g)].map((m) => m[1].replace(/\s+/g, ""));
const builtCss = readFileSync(join(dist, "assets", styles[0]), "utf8");
const sourceCss = readFileSync(join(root, "src", "styles.css"), "utf8");
if (selectors(builtCss).join("\n") !== selectors(sourceCss).join("\n")) {
  failures.push("the built stylesheet's rules differ from src/styles.css");
}

// The rules that keep long names inside the window: the device's address
// keeps its width and its name gives way, the exit-node selector shrinks
// beside its caption, and long unbroken text wraps inside its box.
const LAYOUT_RULES = [
  ".row .grow p{overflow:hidden;text-overflow:ellipsis;white-space:nowrap}",
  ".row button.link{flex:none}",
  ".field span{flex:none}",
  ".field select{min-width:0}",
  ".card,.error,.notice-text{overflow-wrap:anywhere}",
];
const compact = (css) => css.replace(/\/\*[\s\S]*?\*\//g, "").replace(/\s+/g, "").replace(/;}/g, "}");
for (const rule of LAYOUT_RULES) {
  if (!compact(builtCss).includes(compact(rule))) failures.push(`the built stylesheet lacks ${rule}`);
}

function report(file) {
  const bytes = readFileSync(join(dist, "assets", file));
  const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
  console.log(`assets/${file}: ${bytes.length} bytes, ${br.length} brotli`);
}
scripts.forEach(report);
styles.forEach(report);

if (failures.length > 0) {
  for (const f of failures) console.error(`dist check: ${f}`);
  process.exit(1);
}
