// Run in the main window's page by the desktop test once the page has loaded (the body of an
// async function). Reports what the page saw and what its policy refused.
const out = {};
const log = () => (window.__ruroredTestLog || []).slice();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const root = () => (document.getElementById('root') || document.body).textContent;

// The status events' payloads as the shell hands them to the page's bridge: text.
const statusTexts = [];
const dispatch = window.__ruroredIpcDispatch;
window.__ruroredIpcDispatch = (handler, event, id, payload) => {
  if (event === 'status-changed') statusTexts.push(payload);
  return dispatch(handler, event, id, payload);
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
out.snapshot = await overScheme('get_snapshot', {});
for (let i = 0; i < 50 && !statusTexts.includes(out.snapshot[1]); i++) {
  await sleep(100);
}
out.snapshotInEvent = statusTexts.includes(out.snapshot[1]);
out.statusTypes = [...new Set(statusTexts.map((text) => typeof text))];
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
