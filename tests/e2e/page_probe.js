// Run in the main window's page by the desktop test once the page has loaded (the body of an
// async function). Reports what the page saw and what its policy refused.
const out = {};
const log = () => (window.__ruroredTestLog || []).slice();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const root = () => (document.getElementById('root') || document.body).textContent;

// The status events' texts as the page's bridge keeps them: the shell hands over the text, or an
// edit of the one before, which the bridge applies and keeps (in a Map, by the event's name) as
// the base of the next edit, and parses.
const statusTexts = [];
const statusPayloads = [];
const editedTexts = [];
let statusEdits = 0;
// The page's module installs the dispatch; on a busy machine the load can be reported finished
// before that module has run.
for (let i = 0; i < 300 && typeof window.__ruroredIpcDispatch !== 'function'; i++) {
  await sleep(100);
}
const dispatch = window.__ruroredIpcDispatch;
const mapSet = Map.prototype.set;
let dispatching = null;
let edited = false;
Map.prototype.set = function (key, value) {
  if (dispatching === 'status-changed' && key === 'status-changed' && typeof value?.text === 'string') {
    statusTexts.push(value.text);
    if (edited) editedTexts.push(value.text);
  }
  return mapSet.call(this, key, value);
};
window.__ruroredIpcDispatch = (handler, event, id, payload, runs, text) => {
  if (event === 'status-changed') {
    statusPayloads.push(payload);
    if (runs) statusEdits++;
  }
  dispatching = event;
  edited = Boolean(runs);
  try {
    return dispatch(handler, event, id, payload, runs, text);
  } finally {
    dispatching = null;
  }
};

// The page asks for its state at mount; the engine's first refresh reaches it as an event.
const waiting = () => root() === '' || root().includes('Checking the Vevodivo Networking service');
for (let i = 0; i < 300 && waiting(); i++) {
  await sleep(100);
}
out.root = root();
out.loadLog = log();
out.href = location.href;

async function overScheme(cmd, args) {
  const answer = await fetch('ipc://localhost/' + encodeURIComponent(cmd), {
    method: 'POST',
    body: JSON.stringify(args),
  });
  return [answer.status, await answer.text()];
}
out.version = await overScheme('plugin:app|version', {});

// The stored snapshot's text; the daemon keeps changing, and each change comes as an event with
// the very text that get_snapshot answers for it.
// Once the page holds a status text, the next ones come as edits of it.
for (let i = 0; i < 150 && statusEdits === 0; i++) {
  await sleep(100);
}
out.snapshot = await overScheme('get_snapshot', {});
for (let i = 0; i < 50 && !statusTexts.includes(out.snapshot[1]); i++) {
  await sleep(100);
}
out.snapshotInEvent = statusTexts.includes(out.snapshot[1]);
out.snapshotByEdit = editedTexts.includes(out.snapshot[1]);
out.statusTypes = [...new Set(statusPayloads.map((text) => typeof text))];
out.statusEdits = statusEdits;
out.outsideGrant = await overScheme('plugin:window|show', {});
out.unknown = await overScheme('no_such_command', {});

out.fallback = await new Promise((resolve) => {
  const settle = window.__ruroredIpcSettle;
  window.__ruroredIpcSettle = (id, ok, value) => {
    if (id !== 900001) return settle(id, ok, value);
    window.__ruroredIpcSettle = settle;
    resolve([ok, value]);
  };
  window.webkit.messageHandlers.ipc.postMessage({ id: 900001, cmd: 'plugin:app|version', args: {} });
});

try {
  out.eval = eval('1 + 1');
} catch (e) {
  out.eval = 'refused';
}
const inline = document.createElement('script');
inline.textContent = 'window.__ruroredInline = 1;';
document.body.appendChild(inline);
out.inline = window.__ruroredInline === 1 ? 'ran' : 'refused';

out.popup = window.open('https://example.invalid/popup') === null ? 'refused' : 'opened';
location.href = 'https://example.invalid/away';
await sleep(500);
out.after = location.href;
out.finalLog = log();
return out;
