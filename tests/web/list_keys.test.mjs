// The keys that travel a long list, in the real window: a trust list of 5,000 whose cards differ
// in height (every third name wraps over several lines), so the rows measured on the way change
// the page's height as it scrolls. Home, End, Page Up and Page Down each reach their place in
// one press at the window's usual size and at its smallest; with the focus on a card, Home and
// End take it to the first or the last card, and Shift+Tab from the first reaches the search box.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { sqlite, startUnlocked, tempDir, waitFor } from "./support/app.mjs";
import { DOM_HELPERS } from "./support/page_helpers.mjs";
import { createDataFile, seedTrusts } from "./support/seed.mjs";

const TRUSTS = 5000;
const SIZES = [[1280, 800], [800, 600]];
const KEY = { Home: "\uE011", End: "\uE010", PageUp: "\uE00E", PageDown: "\uE00F", Tab: "\uE004", Shift: "\uE008" };
// How long one press is given to settle: the list draws and measures the rows it lands on.
const SETTLE_MS = 5000;

let app;
const HELPERS = `${DOM_HELPERS}
const cards = () => $$(".trust-card");
const inView = (e) => { const r = e.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight + 0.5; };
const places = () => cards().filter(inView).map((c) => Number(c.getAttribute("aria-posinset")));
const atBottom = () => Math.abs(scrollY + innerHeight - document.documentElement.scrollHeight) < 1;
`;
const page = (body, args = []) => app.execute(`${HELPERS}\n${body}`, args);
const until = (body, what, args = [], timeout = SETTLE_MS) => waitFor(() => page(body, args), { what, timeout });
const view = () => page("return { y: scrollY, places: places(), bottom: atBottom(), focus: document.activeElement.closest('.trust-card')?.getAttribute('aria-posinset') ?? document.activeElement.tagName };");

before(async () => {
  const dataHome = tempDir();
  createDataFile(dataHome);
  seedTrusts(dataHome, TRUSTS);
  sqlite(dataHome, "UPDATE trusts SET name = name || ' of a family whose name runs over several lines of its card' WHERE CAST(substr(id, 7) AS INTEGER) % 3 = 0;");
  app = await startUnlocked({ dataHome });
  await page("history.pushState(null, '', '/trusts'); dispatchEvent(new PopStateEvent('popstate')); return true;");
  await until("return cards().length > 0;", "the trust list", [], 20000);
});

after(async () => {
  await app?.end();
});

async function sized([width, height]) {
  await app.setWindowRect({ width, height });
  await until("return innerWidth === arguments[0] && innerHeight === arguments[1];", `the window at ${width} by ${height}`, [width, height]);
}

for (const size of SIZES) {
  const at = `${size[0]}x${size[1]}`;
  test(`at ${at} End, Home, Page Down and Page Up each reach their place in one press`, async () => {
    await sized(size);
    await page("document.activeElement.blur(); scrollTo(0, 0); return true;");
    await until("return places()[0] === 1;", "the top of the list");
    await app.pointerTo(10, 10);

    await app.keys(KEY.End);
    await until("return atBottom() && places().at(-1) === arguments[0];", "the last card after one End", [TRUSTS])
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await view())}`); });
    await app.saveScreenshot(`list-keys-end-${at}`);

    await app.keys(KEY.Home);
    await until("return scrollY === 0 && places()[0] === 1;", "the first card after one Home")
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await view())}`); });
    assert.equal(await page("return inView($(\"input[placeholder='Search by name...']\"));"), true, "the search box in view");

    // A page down shows the cards below the view and keeps a strip of the last view in sight.
    const before = await view();
    await app.keys(KEY.PageDown);
    await until("return scrollY > 0;", "a scroll after one Page Down");
    await app.settled();
    const down = await view();
    const step = Math.max(size[1] * 0.875, size[1] - 40);
    assert.ok(Math.abs(down.y - step) < 2, `Page Down scrolled ${down.y}, a step is ${step}`);
    assert.ok(down.places.at(-1) > before.places.at(-1), `new cards in view: ${JSON.stringify([before, down])}`);
    await app.keys(KEY.PageUp);
    await until("return scrollY === 0 && places()[0] === 1;", "the top again after one Page Up");
  });

  test(`at ${at} with the focus on a card, End and Home take it along and Shift+Tab reaches the search box`, async () => {
    await sized(size);
    await page("scrollTo(0, 0); return true;");
    await until("return !!byText('button', 'View', cards()[1]);", "the second card");
    await page("byText('button', 'View', cards()[1]).focus(); return true;");
    await app.keys(KEY.End);
    await until("return atBottom() && document.activeElement.closest('.trust-card')?.getAttribute('aria-posinset') === arguments[0];",
      "the focus on the last card", [String(TRUSTS)])
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await view())}`); });
    await app.keys(KEY.Home);
    await until("return scrollY === 0 && document.activeElement.closest('.trust-card')?.getAttribute('aria-posinset') === '1';",
      "the focus on the first card");
    // Back from the first card through the sort buttons and the type filter to the search box.
    for (let press = 0; press < 6; press++) {
      if (await page("return document.activeElement.matches(\"input[placeholder='Search by name...']\");")) break;
      await app.chord(KEY.Shift, KEY.Tab);
    }
    assert.equal(await page("return document.activeElement.matches(\"input[placeholder='Search by name...']\") && scrollY === 0;"), true,
      JSON.stringify(await view()));
    await app.saveScreenshot(`list-keys-home-${at}`);
  });
}
