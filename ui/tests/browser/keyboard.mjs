// The page with a keyboard and as a screen reader gets it: every focus ring
// whole inside the scrolling tab body, the tab list moved by the arrows, Home
// and End, and the accessibility tree Chromium hands to assistive technology.

// Where the focused element's ring lies against the box that clips it: the
// tab body's scroll port for what is inside the body, else the viewport.
export function focusRing() {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const body = document.querySelector(".body");
  const style = getComputedStyle(el);
  const grow = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
  const r = el.getBoundingClientRect();
  let clip = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  if (el !== body && body.contains(el)) {
    const b = body.getBoundingClientRect();
    const left = b.left + body.clientLeft;
    const top = b.top + body.clientTop;
    clip = { left, top, right: left + body.clientWidth, bottom: top + body.clientHeight };
  }
  const ring = { left: r.left - grow, top: r.top - grow, right: r.right + grow, bottom: r.bottom + grow };
  const slack = 0.5;
  return {
    what: `${el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").slice(0, 24) || el.getAttribute("placeholder")}"`,
    drawn: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0,
    whole:
      ring.left >= clip.left - slack &&
      ring.top >= clip.top - slack &&
      ring.right <= clip.right + slack &&
      ring.bottom <= clip.bottom + slack,
  };
}

// The first block of the tab body and the body's scroll port, as drawn: the
// room made for the rings must not move what the body shows.
export function bodyPlace() {
  const body = document.querySelector(".body");
  const first = body.firstElementChild.getBoundingClientRect();
  const tabs = document.querySelector(".tabs").getBoundingClientRect();
  return { left: first.left, right: first.right, gapBelowTabs: first.top - tabs.bottom };
}

function manyPeers(base, n) {
  return Array.from({ length: n }, (_, i) => ({
    ...base.peers[i % base.peers.length],
    id: `m${i}`,
    name: `device-${String(i).padStart(2, "0")}`,
  }));
}

const selectedTab = (page) =>
  page.evaluate(() => {
    const t = document.querySelector('[role="tab"][aria-selected="true"]');
    return { label: t.firstChild.textContent, focused: t === document.activeElement };
  });

// The nodes of Chromium's accessibility tree that are not ignored, as
// { role, name, props } with the properties that matter here.
async function axNodes(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    return nodes
      .filter((n) => !n.ignored)
      .map((n) => ({
        role: n.role?.value,
        name: n.name?.value ?? "",
        props: Object.fromEntries((n.properties ?? []).map((p) => [p.name, p.value?.value])),
      }));
  } finally {
    await cdp.detach();
  }
}

export async function keyboardScenarios({ page, config, check, expectEqual, clickTab, WAIT_MS }) {
  const emit = (snap) => page.evaluate((s) => window.__fake.emit("status-changed", s), snap);

  await check("the tab body's content keeps its place beside the room for focus rings", async () => {
    await emit(config.snapshot);
    await clickTab(page, "Status");
    expectEqual(await page.evaluate(bodyPlace), { left: 14, right: 346, gapBelowTabs: 10 }, "first block");
  });

  await check("focus rings: whole inside the scrolling body on every stop, forwards and back", async () => {
    await emit({ ...config.snapshot, peers: manyPeers(config.snapshot, 30) });
    await clickTab(page, "Devices");
    const clipped = [];
    const look = async () => {
      const ring = await page.evaluate(focusRing);
      if (ring && !(ring.drawn && ring.whole)) clipped.push(ring);
    };
    // The search box has the focus from the click, at the body's top left corner.
    await look();
    for (let i = 0; i < 70; i++) {
      await page.keyboard.press("Tab");
      await look();
    }
    for (let i = 0; i < 70; i++) {
      await page.keyboard.press("Shift+Tab");
      await look();
    }
    expectEqual(clipped, [], "rings cut off");
    // "Open admin" stands at the left edge at the end of a long Status tab.
    await emit({ ...config.snapshot, health: Array.from({ length: 12 }, (_, i) => `Service message ${i}`) });
    await clickTab(page, "Status");
    await page.getByRole("button", { name: "Open admin" }).focus();
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    const admin = await page.evaluate(focusRing);
    expectEqual(admin, { what: 'button "Open admin"', drawn: true, whole: true }, "Open admin");
    await emit(config.snapshot);
  });

  await check("tab list: arrows, Home and End select and keep the focus; Tab goes on to the panel", async () => {
    await emit(config.snapshot);
    await clickTab(page, "Status");
    await page.getByRole("tab", { name: "Status" }).focus();
    const seen = [];
    for (const key of ["ArrowRight", "ArrowRight", "End", "ArrowRight", "ArrowLeft", "Home"]) {
      await page.keyboard.press(key);
      seen.push(await selectedTab(page));
    }
    const at = (label) => ({ label, focused: true });
    expectEqual(
      seen,
      [at("Devices"), at("Settings"), at("About"), at("Status"), at("About"), at("Status")],
      "selected after each key",
    );
    await page.keyboard.press("Tab");
    expectEqual(await page.evaluate(() => document.activeElement.getAttribute("role")), "tabpanel", "after Tab");
    await page.keyboard.press("Shift+Tab");
    expectEqual(await selectedTab(page), at("Status"), "back with Shift+Tab");
  });

  await check("accessibility tree: tab list, panel, live regions and names", async () => {
    await emit(config.snapshot);
    await clickTab(page, "Devices");
    const nodes = await axNodes(page);
    const tabs = nodes.filter((n) => n.role === "tab");
    expectEqual(
      tabs.map((t) => [t.name, t.props.selected === true]),
      [
        ["Status", false],
        ["Devices, 2 online", true],
        ["Settings", false],
        ["About", false],
      ],
      "tabs",
    );
    expectEqual(nodes.filter((n) => n.role === "tablist").length, 1, "tab lists");
    expectEqual(
      nodes.filter((n) => n.role === "tabpanel").map((n) => n.name),
      ["Devices, 2 online"],
      "panel named by its tab",
    );
    expectEqual(
      nodes.filter((n) => n.role === "listitem").map((n) => n.name),
      ["build-box", "nas", "exit-fra", "phone"],
      "device list items",
    );
    const status = nodes.filter((n) => n.role === "status");
    expectEqual(
      status.map((n) => [n.props.live, n.props.atomic]),
      [["polite", true]],
      "the pill's live region",
    );
    await page.getByText("nas", { exact: true }).click();
    await page.locator(".toast").waitFor({ timeout: WAIT_MS });
    const withToast = (await axNodes(page)).filter((n) => n.role === "status" || n.role === "alert");
    expectEqual(
      withToast.map((n) => [n.role, n.props.live]),
      [
        ["status", "polite"],
        ["status", "polite"],
      ],
      "pill and toast",
    );
    await page.locator(".toast").waitFor({ state: "detached", timeout: WAIT_MS });
  });
}
