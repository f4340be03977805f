// The desktop shell as the page sees it, installed into the browser before
// the page's own script runs. It serves the ipc:// command channel (or, with
// `viaMessages`, the script-message fallback), logs every call and emits
// events through the bridge's dispatch global. Serialised into the page, so
// it must not refer to anything outside itself.
export function installFakeShell(config) {
  const fake = {
    calls: [],
    violations: [],
    subscriptions: new Map(),
    nextEventId: 1,
    snapshot: config.snapshot,
    autostart: config.autostart,
    emit(event, payload) {
      for (const [id, sub] of fake.subscriptions) {
        if (sub.event === event) window.__ruroredIpcDispatch(sub.handler, event, id, JSON.stringify(payload));
      }
    },
    live(event) {
      return [...fake.subscriptions.values()].filter((s) => s.event === event).length;
    },
    commands() {
      return fake.calls.map((c) => c.cmd).filter((c) => !c.startsWith("plugin:"));
    },
  };
  window.__fake = fake;

  document.addEventListener("securitypolicyviolation", (e) => {
    fake.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });

  // Answers [ok, value] for one command.
  function handle(cmd, args) {
    fake.calls.push({ cmd, args });
    // With `keepLog`, a log that outlives the document, for the next page of
    // the same origin to read; each load marks its own entries.
    if (config.keepLog) {
      const log = JSON.parse(sessionStorage.getItem("shell-log") ?? "[]");
      log.push({ load: performance.timeOrigin, cmd, args });
      sessionStorage.setItem("shell-log", JSON.stringify(log));
    }
    switch (cmd) {
      case "get_snapshot":
      case "refresh":
        return [true, fake.snapshot];
      case "plugin:event|listen": {
        const id = fake.nextEventId++;
        fake.subscriptions.set(id, { event: args.event, handler: args.handler });
        return [true, id];
      }
      case "plugin:event|unlisten":
        fake.subscriptions.delete(args.eventId);
        return [true, null];
      case "plugin:app|version":
        return [true, config.version];
      case "notice":
        return [true, config.notice];
      case "autostart_enabled":
        return [true, fake.autostart];
      case "set_autostart":
        fake.autostart = args.on;
        return [true, fake.autostart];
      case "sign_in":
      case "rurored":
      case "disconnect":
      case "log_out":
      case "set_exit_node":
      case "set_accept_routes":
      case "set_magic_dns":
      case "set_unattended":
      case "copy_text":
      case "open_admin":
        return [true, null];
      default:
        return [false, `Command ${cmd} not found`];
    }
  }

  const later = (f) => setTimeout(f, 5);

  if (config.viaMessages) {
    window.webkit = {
      messageHandlers: {
        ipc: {
          postMessage(message) {
            const [ok, value] = handle(message.cmd, message.args);
            later(() => window.__ruroredIpcSettle(message.id, ok, value));
          },
        },
      },
    };
    return;
  }

  const realFetch = window.fetch;
  const base = "ipc://localhost/";
  window.fetch = function (input, init) {
    const url = typeof input === "string" ? input : input.url;
    if (!url.startsWith(base)) return realFetch.call(this, input, init);
    const cmd = decodeURIComponent(url.slice(base.length));
    const [ok, value] = handle(cmd, JSON.parse(init.body));
    const body = value === null ? "" : JSON.stringify(value);
    return new Promise((resolve) => later(() => resolve(new Response(body, { status: ok ? 200 : 500 }))));
  };
}
