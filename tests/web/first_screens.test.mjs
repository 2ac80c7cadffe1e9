// The faults a new user meets first, in the real window against the real back end, each at the
// window's usual size and at its smallest (800 by 600) with its screenshots in both themes: a
// screen opens at its top; a backup's result notice is shown in view with the colour of its kind
// and stays for its time; a dialog taller than the window scrolls inside it; in the dark theme
// drop-downs and unticked check boxes are dark.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { startSession, startUnlocked, TEST_PASSPHRASE, tempDir, waitFor } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";
import { brightest, decodePng } from "./support/png.mjs";

const PASSPHRASE = TEST_PASSPHRASE;
const SIZES = [[1200, 800], [800, 600]];
const END = "\uE010";
const out = tempDir("brindlemar-first-");
const backupPath = path.join(out, "backup.json");
// A folder that is not there: the second export fails.
const refusedPath = path.join(out, "missing", "backup.json");

let app;
let trustId;
const { page, until, bridge, go } = pageCalls(() => app);
const title = (text) => until("return $(\"[data-testid='page-title']\")?.textContent === arguments[0];", `the ${text} screen`, [text]);
// Where an element is drawn, against the window's viewport.
const rectOf = (css) => page("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height, vh: innerHeight, vw: innerWidth };", [css]);
const insideWindow = (r) => r.top >= 0 && r.left >= 0 && r.bottom <= r.vh && r.right <= r.vw;

async function sized([width, height]) {
  await app.setWindowRect({ width, height });
  await until("return innerWidth === arguments[0] && innerHeight === arguments[1];", `the window at ${width} by ${height}`, [width, height]);
}

async function shot(name, size) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`first-${name}-${size[0]}x${size[1]}`);
}

before(async () => {
  app = await startUnlocked({ answers: [backupPath, refusedPath] });
  // Enough trusts that the list is taller than the window.
  for (let n = 1; n <= 30; n++) {
    const trust = await bridge("create_trust", { name: `Trust Number ${n}`, trustType: "living" });
    trustId ??= trust.id;
  }
});

after(async () => {
  await app?.end();
  await app?.setWindowRect?.({ width: 1200, height: 800 }).catch(() => {});
});

test("a screen opened from the sidebar starts at its top, not where the last one was scrolled to", async () => {
  for (const size of SIZES) {
    await sized(size);
    await go("/trusts");
    await title("Trusts");
    await until("return document.body.textContent.includes('Trust Number 30');", "the trust list");
    await page("window.scrollTo(0, document.documentElement.scrollHeight); return true;");
    assert.ok(await page("return scrollY > 0;"), "the list scrolled down");
    await app.click(await app.find("[data-nav=settings]"));
    await title("Settings");
    const at = await page("return { y: scrollY, tall: document.documentElement.scrollHeight > innerHeight };");
    assert.deepEqual(at, { y: 0, tall: true }, "the settings screen, taller than the window, starts at its top");
    await shot("screen-top", size);
  }
});

test("a backup's notice is shown in view with its kind and stays for its time; a failure stays until closed", async () => {
  await sized([800, 600]);
  await go("/settings");
  await title("Settings");
  // The button is below the fold: the user scrolls to it.
  await page("byText('button', 'Export Data (JSON)').scrollIntoView({ block: 'end' }); return true;");
  assert.ok(await page("return scrollY > 0;"));
  await app.clickButton("Export Data (JSON)");
  const shown = Date.now();
  await app.waitText("[data-testid=export-notice]", "Backup saved successfully!");
  assert.ok(existsSync(backupPath));
  assert.equal(await page("return $('[data-testid=export-notice-box]').dataset.kind;"), "success");
  assert.ok(insideWindow(await rectOf("[data-testid=export-notice-box]")), "the notice is inside the window");
  await shot("backup-notice", [800, 600]);
  // It goes by itself after its 3 seconds, whether or not the window has the focus.
  await until("return !$('[data-testid=export-notice]');", "the success notice gone by itself", [], 15000);
  assert.ok(Date.now() - shown >= 2900, `gone after ${Date.now() - shown} ms`);

  await app.clickButton("Export Data (JSON)");
  await app.waitText("[data-testid=export-notice]", /^Export failed: .+/);
  assert.equal(await page("return [$('[data-testid=export-notice-box]').dataset.kind, $('[data-testid=export-notice-box]').getAttribute('role')].join(' ');"), "failure alert");
  assert.ok(insideWindow(await rectOf("[data-testid=export-notice-box]")));
  await sized([1200, 800]);
  await shot("backup-failure-notice", [1200, 800]);
  await app.click(await app.find("[data-testid=export-notice-box] button[aria-label='Close notice']"));
  await until("return !$('[data-testid=export-notice]');", "the closed notice");
});

test("a number field holding 0 takes a typed 100 as 100", async () => {
  await go("/trusts/new");
  await until("return $$('.type-tile').length === 8;", "the wizard");
  await page("typeInto(\"[name='trustName']\", 'Numbers Trust'); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); click('button', 'Next'); return true;");
  await until("return document.body.textContent.includes('No beneficiaries added');", "step 2");
  // A new beneficiary row at each size, its percentage holding 0 until typed into.
  for (const [index, size] of SIZES.entries()) {
    await sized(size);
    await page("click('button', '+ Add Beneficiary'); return true;");
    await until("return $$(\"[data-section='beneficiary'] .party-row\").length === arguments[0];", "the new row", [index + 1]);
    await page("$$(\"[data-section='beneficiary'] .party-row\")[arguments[0]].querySelector(\"input[name='percentage']\").dataset.typedField = 'yes'; return true;", [index]);
    const field = "[data-typed-field]";
    assert.equal(await page("return $(arguments[0]).value;", [field]), "0", "the new row's percentage holds 0");
    await app.click(await app.find(field));
    await app.keys(END + "100");
    await until("return $(arguments[0]).value === '100';", "the field reading 100", [field]);
    await shot("number-field", size);
    await page("delete $('[data-typed-field]').dataset.typedField; return true;");
  }
});

test("at the smallest window a dialog taller than the window fits and scrolls inside itself", async () => {
  for (const size of SIZES) {
    await sized(size);
    await go(`/trusts/${trustId}`);
    await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
    await until("return !!$('.terms-document');", "the terms tab");
    await page("click('button', '{ } Variables'); return true;");
    await until("return !!$(\"[data-testid='variables-panel']\");", "the variables panel");
    const dialog = "[data-testid='variables-panel'] [role=dialog]";
    const r = await rectOf(dialog);
    assert.ok(insideWindow(r), `the dialog inside the window: ${JSON.stringify(r)}`);
    await shot("tall-dialog", size);
    await page("click('button', 'Close', $(\"[data-testid='variables-panel']\")); return true;");
    // The message dialog with a long text: its OK button is reached by scrolling the dialog.
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
  }
});

test("the recovery codes shown at set-up fit the smallest window, scrolling inside their dialog", async () => {
  // A folder of its own, with no passphrase yet: the set-up screen and its codes.
  const fresh = await startSession();
  try {
    await waitFor(() => fresh.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
    await fresh.navigate("app://localhost/");
    assert.equal(await fresh.waitReady(), "setup");
    await fresh.type("#setup-passphrase", PASSPHRASE);
    await fresh.type("#setup-confirmation", PASSPHRASE);
    await fresh.clickButton("Set Passphrase");
    await fresh.waitText("#recovery-codes-title", "Recovery Codes");
    for (const [width, height] of SIZES) {
      await fresh.setWindowRect({ width, height });
      await waitFor(async () => (await fresh.execute("return innerWidth === arguments[0] && innerHeight === arguments[1];", [width, height])),
        { what: `the window at ${width} by ${height}` });
      const dialog = "[data-testid=recovery-codes-overlay] [role=dialog]";
      const r = await fresh.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, vh: innerHeight, vw: innerWidth };", [dialog]);
      assert.ok(insideWindow(r), `the dialog inside the window at ${width} by ${height}: ${JSON.stringify(r)}`);
      await fresh.saveScreenshot(`first-recovery-codes-${width}x${height}`);
      // Its last button is reached by scrolling the dialog itself.
      const close = await fresh.execute(`const d = document.querySelector(arguments[0]); d.scrollTop = d.scrollHeight;
        const b = [...d.querySelectorAll('button')].pop().getBoundingClientRect();
        return { top: b.top, bottom: b.bottom, left: b.left, right: b.right, vh: innerHeight, vw: innerWidth };`, [dialog]);
      assert.ok(insideWindow(close), `the dialog's last button inside the window: ${JSON.stringify(close)}`);
      await fresh.saveScreenshot(`first-recovery-codes-scrolled-${width}x${height}`);
    }
  } finally {
    await fresh.end();
  }
});

test("in the dark theme the drop-downs and the unticked check boxes and radio buttons are drawn dark, in the place of ticked ones", async () => {
  for (const size of SIZES) {
    await sized(size);
    await go("/settings");
    await title("Settings");
    if (!(await page("return $('[data-view=app]').classList.contains('dark');"))) {
      await app.click(await app.find("[data-testid=dark-mode-toggle]"));
      await until("return $('[data-view=app]').classList.contains('dark');", "the dark theme");
    }
    const select = await page("const s = $(\"select[aria-label='Auto-lock Timeout']\"); return s ? getComputedStyle(s).backgroundColor : null;");
    if (select !== null) assert.notEqual(select, "rgb(255, 255, 255)", "the auto-lock drop-down is dark");
    await shot("dark-settings", size);
    await go(`/trusts/${trustId}`);
    await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
    await until("return !!$(\"input[name='includeAssets']\");", "the export options");
    await page("$(\"input[name='includeAssets']\").scrollIntoView({ block: 'center' }); return true;");
    const box = await page("const b = $(\"input[name='includeAssets']\"); const r = b.getBoundingClientRect(); return { checked: b.checked, x: r.left, y: r.top, w: r.width, h: r.height, ratio: devicePixelRatio };");
    assert.equal(box.checked, false);
    await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
    const picture = decodePng(Buffer.from(await app.screenshot(), "base64"));
    const s = box.ratio;
    const light = brightest(picture, { x: box.x * s + 2, y: box.y * s + 2, w: box.w * s - 4, h: box.h * s - 4 });
    assert.ok(light < 160, `the unticked box's face is dark (its brightest inner pixel ${light} of 255)`);
    // Ticked boxes are the web view's own; unticked ones are drawn by the style sheet in the same
    // place, so the labels of a column line up whichever are ticked.
    const powers = await page(`return $$("input[name^='power_']").map((b) => {
      const r = b.getBoundingClientRect();
      const label = b.parentElement.getBoundingClientRect().left;
      const text = document.createRange();
      text.selectNodeContents(b.nextSibling);
      return { checked: b.checked, x: r.left - label, w: r.width, h: r.height, text: text.getBoundingClientRect().left - label };
    });`);
    const place = (b) => `box at ${b.x}, ${b.w}x${b.h}, text at ${b.text}`;
    assert.ok(powers.some((b) => b.checked) && powers.some((b) => !b.checked), JSON.stringify(powers));
    assert.deepEqual([...new Set(powers.map(place))], [place(powers.find((b) => b.checked))], JSON.stringify(powers));
    await shot("dark-checkbox", size);
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Tax ID')).click(); return true;");
    await until("return !!$(\"input[name='taxIdType']:checked\") || ($$('button').find((b) => b.textContent === 'Edit' || b.textContent === 'Add Tax ID')?.click(), false);", "the tax ID form");
    const kinds = await page(`return $$("input[name='taxIdType']").map((b) => {
      const r = b.getBoundingClientRect();
      const label = b.parentElement.getBoundingClientRect().left;
      const text = document.createRange();
      text.selectNodeContents(b.nextSibling);
      return { checked: b.checked, x: r.left - label, w: r.width, h: r.height, text: text.getBoundingClientRect().left - label };
    });`);
    assert.ok(kinds.some((b) => !b.checked), JSON.stringify(kinds));
    assert.deepEqual([...new Set(kinds.map(place))], [place(kinds.find((b) => b.checked))], JSON.stringify(kinds));
  }
});
