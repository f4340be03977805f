// Layout with the long names people really have: at the window's width the
// device's address keeps its full width and stays clickable, the name gives
// way, long unbroken text wraps inside its box, and nothing scrolls sideways.

// Short names of devices as they come, from ordinary to one long unbroken run.
export const DEVICE_NAMES = [
  "office-desktop-ubuntu1",
  "andrea-rossi-thinkpad-x1-carbon-gen11",
  "workstationbuildfarmnodezweiundvierzigberlin",
];

const LONG_URL = "https://headscale.example-manufacturing-group.de/login?tenant=ZXlKaGJHY2lPaUpJVXpJMU5pSXNJblI1Y0NJNklrcFhWQ0o5";

// A device on another coordination server, whose sign-in failed, with exit
// nodes named like cloud machines.
export function longSnapshot(base, name) {
  return {
    ...base,
    device: { ...base.device, name },
    settings: { ...base.settings, controlUrl: LONG_URL, controlUrlForeign: true },
    error: `foreign-control-url: sign-in refused by ${LONG_URL}`,
    peers: [
      ...base.peers,
      {
        ...base.peers[0],
        id: "n9",
        name: "ip-172-31-44-187-eu-central-1-compute-internal-exit",
        exitNodeOption: true,
      },
    ],
  };
}

export const UNREACHABLE_LONG_SOCKET = "/var/snap/vevodivo-networking/common/run/derudarid-workstationbuildfarmnode.sock";

// Boxes under the tab body whose right edge passes the body's, and the
// sideways overflow of the body and of the document.
export function overflow() {
  const body = document.querySelector(".body");
  const right = body.getBoundingClientRect().left + body.clientWidth + 0.5;
  const outside = [];
  for (const el of body.querySelectorAll("*")) {
    for (const box of el.getClientRects()) {
      if (box.width > 0 && box.right > right) {
        outside.push(`${el.tagName.toLowerCase()}.${el.className} "${el.textContent.slice(0, 24)}"`);
        break;
      }
    }
  }
  return {
    outside,
    bodyScrolls: body.scrollWidth > body.clientWidth,
    documentScrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth,
  };
}

// The width WebKitGTK's overlay scroll bar takes over the tab body's right
// edge while the pointer is on it.
export const OVERLAY_SCROLLBAR = 14;

// The room between the rightmost box under the tab body and the body's right
// edge, where an overlay scroll bar is drawn over the content.
export function scrollbarRoom() {
  const body = document.querySelector(".body");
  const right = body.getBoundingClientRect().left + body.clientWidth;
  let widest = -Infinity;
  for (const el of body.querySelectorAll("*")) {
    for (const box of el.getClientRects()) {
      if (box.width > 0) widest = Math.max(widest, box.right);
    }
  }
  return Math.round(right - widest);
}

// The device row as drawn: the address button's full and shown widths, the
// name's box and tooltip, and what lies under the address's middle.
export function deviceRow() {
  const address = document.querySelector('button[title="Copy address"]');
  const name = address.closest(".row").querySelector("p.strong");
  const card = address.closest(".card").getBoundingClientRect();
  const a = address.getBoundingClientRect();
  const n = name.getBoundingClientRect();
  const hit = document.elementFromPoint(a.left + a.width / 2, a.top + a.height / 2);
  return {
    addressText: address.textContent,
    addressCut: address.scrollWidth > address.clientWidth,
    addressInCard: a.left >= card.left && a.right <= card.right,
    nameBeforeAddress: n.right <= a.left,
    nameTitle: name.title,
    addressUnderPointer: hit === address,
  };
}

// Runs the layout checks on a page opened with `config`.
export async function layoutScenarios({ page, config, check, expectEqual, clickTab, shot, WAIT_MS }) {
  const emit = (snap) => page.evaluate((s) => window.__fake.emit("status-changed", s), snap);

  for (const name of DEVICE_NAMES) {
    await check(`long names: the address keeps its width beside "${name}"`, async () => {
      await clickTab(page, "Status");
      await emit(longSnapshot(config.snapshot, name));
      await page.getByText(name, { exact: true }).waitFor({ timeout: WAIT_MS });
      expectEqual(
        await page.evaluate(deviceRow),
        {
          addressText: "100.101.102.103",
          addressCut: false,
          addressInCard: true,
          nameBeforeAddress: true,
          nameTitle: name,
          addressUnderPointer: true,
        },
        "device row",
      );
      expectEqual(await page.evaluate(overflow), { outside: [], bodyScrolls: false, documentScrolls: false }, "overflow");
      const before = await page.evaluate(() => window.__fake.calls.length);
      await page.getByTitle("Copy address").click();
      await page.waitForFunction((n) => window.__fake.calls.length > n, before, { timeout: WAIT_MS });
      const copied = await page.evaluate(() => window.__fake.calls.filter((c) => c.cmd === "copy_text").at(-1).args);
      expectEqual(copied, { text: "100.101.102.103" }, "copied");
      await page.locator(".toast").waitFor({ state: "detached", timeout: WAIT_MS });
    });
  }

  await check("long names: the foreign control URL and the errors wrap inside their boxes", async () => {
    const url = page.locator(".card.warn span.mono");
    await url.waitFor({ timeout: WAIT_MS });
    const inside = await url.evaluate((span) => {
      const card = span.closest(".card").getBoundingClientRect();
      return [...span.getClientRects()].every((r) => r.left >= card.left && r.right <= card.right);
    });
    expectEqual(inside, true, "URL inside its card");
    expectEqual(await page.evaluate(overflow), { outside: [], bodyScrolls: false, documentScrolls: false }, "overflow");
    await shot("status-long-names");
    await page.evaluate(() => document.querySelector(".body").scrollTo(0, 1e6));
    await shot("status-long-names-end");
    await clickTab(page, "Settings");
    await page.getByText(/^Control server: /).waitFor({ timeout: WAIT_MS });
    expectEqual(await page.evaluate(overflow), { outside: [], bodyScrolls: false, documentScrolls: false }, "settings");
    await clickTab(page, "Devices");
    expectEqual(await page.evaluate(overflow), { outside: [], bodyScrolls: false, documentScrolls: false }, "devices");
  });

  await check("long names: a long socket path stays inside the not-running card", async () => {
    await clickTab(page, "Status");
    await emit({
      ...config.snapshot,
      reachable: false,
      state: "unavailable",
      device: null,
      settings: null,
      peers: [],
      socket: UNREACHABLE_LONG_SOCKET,
    });
    await page.getByText(UNREACHABLE_LONG_SOCKET).waitFor({ timeout: WAIT_MS });
    expectEqual(await page.evaluate(overflow), { outside: [], bodyScrolls: false, documentScrolls: false }, "overflow");
    await emit(config.snapshot);
  });

  await check("an owner's open right-to-left override stays in it: the details after it read left to right", async () => {
    const after = "online · exit node";
    // Also after a paragraph separator in the owner's name, which ends every isolate before it.
    for (const [id, owner] of [
      ["rtl", "\u202Eann"],
      ["rtl-paragraph", "a\u2029\u202Eann"],
    ]) {
      await emit({
        ...config.snapshot,
        peers: [{ ...config.snapshot.peers[0], id, owner, online: true, exitNode: true }],
      });
      await clickTab(page, "Devices");
      const details = page.locator("li.peer p.muted.small", { hasText: "exit node" });
      await details.waitFor({ timeout: WAIT_MS });
      // The row of this snapshot, not the one before.
      await page.waitForFunction(
        (owner) => {
          const text = document.querySelector("li.peer p.muted.small")?.textContent ?? "";
          return text.includes("exit node") && text.includes("\u2029") === owner.includes("\u2029");
        },
        owner,
        { timeout: WAIT_MS },
      );
      const forward = await details.evaluate((p, part) => {
        const node = p.firstChild;
        const at = node.data.indexOf(part);
        let last = -Infinity;
        for (let i = at; i < at + part.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const x = range.getBoundingClientRect().left;
          if (x <= last) return false;
          last = x;
        }
        return true;
      }, after);
      expectEqual(forward, true, `"${after}" left to right after the owner ${JSON.stringify(owner)}`);
    }
    await emit(config.snapshot);
  });

  await check("an overlay scroll bar at the tab body's edge covers no text", async () => {
    for (const label of ["Status", "Devices", "Settings", "About"]) {
      await clickTab(page, label);
      const room = await page.evaluate(scrollbarRoom);
      if (room < OVERLAY_SCROLLBAR) throw new Error(`${label}: ${room}px beside the content, want ${OVERLAY_SCROLLBAR}`);
    }
  });
}
