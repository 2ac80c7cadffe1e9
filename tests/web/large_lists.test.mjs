// The lists at the size a firm's data reaches, in the real window against the real back end: a
// trust list of 5,000 trusts and a trust with 500 beneficiaries, written into the file before the
// program starts. Only the rows near the view are in the page, every card still says its place
// in the whole list, the end of the list is reached by scrolling and shows the last rows, a
// search finds what it must among all of them, and the card holding the keyboard focus stays.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startUnlocked, tempDir, waitFor } from "./support/app.mjs";
import { DOM_HELPERS } from "./support/page_helpers.mjs";
import { createDataFile, seedBeneficiaries, seededName, seedTrusts } from "./support/seed.mjs";

const TRUSTS = 5000;
const HEIRS = 500;
// Far fewer cards than rows: a screenful and the rows drawn beyond it.
const DRAWN_AT_MOST = 120;

let app;

const HELPERS = `${DOM_HELPERS}
const trustCards = () => $$(".trust-card");
const entityCards = () => $$(".entity-card");
const titleOf = (card) => $("h3", card).textContent;
const atPlace = (cards, n) => cards.find((c) => c.getAttribute("aria-posinset") === String(n));
const inView = (e) => { const r = e.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; };
// As the scroll bar dragged to its bottom: the rows measured on the way in may lengthen the list,
// so each look scrolls to the end again.
const toEnd = () => { scrollTo(0, document.documentElement.scrollHeight); return true; };
const lastInView = (cards, n) => { toEnd(); const last = atPlace(cards, n); return !!last && inView(last); };
`;
const page = (body, args = []) => app.execute(`${HELPERS}\n${body}`, args);
const until = (body, what, args = [], timeout = 20000) => waitFor(() => page(body, args), { what, timeout });

async function go(route) {
  await page("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); return true;", [route]);
}

// What the list shows now: how many cards are drawn, the size they carry, and the cards in the view.
const listState = (cards) => page(`const cards = ${cards}();
  return { drawn: cards.length, sizes: [...new Set(cards.map((c) => c.getAttribute("aria-setsize")))],
    role: cards[0]?.parentElement?.parentElement?.getAttribute("role") ?? null,
    shown: cards.filter(inView).map((c) => [Number(c.getAttribute("aria-posinset")), titleOf(c)]) };`);

before(async () => {
  const dataHome = tempDir();
  createDataFile(dataHome);
  seedTrusts(dataHome, TRUSTS);
  seedBeneficiaries(dataHome, `trust-${TRUSTS}`, HEIRS);
  app = await startUnlocked({ dataHome });
});

after(async () => {
  await app?.end();
});

test("a trust list of 5,000 draws a screenful, scrolls to its end and finds a search among all", async () => {
  await go("/trusts");
  await until("return trustCards().length > 0;", "the trust list");
  let state = await listState("trustCards");
  assert.ok(state.drawn <= DRAWN_AT_MOST, `${state.drawn} cards drawn`);
  assert.deepEqual(state.sizes, [String(TRUSTS)]);
  assert.equal(state.role, "list");
  // Newest first: the last seeded trust at the top.
  assert.deepEqual(state.shown[0], [1, seededName(TRUSTS)]);

  // The end of the list: the oldest trust, in the view, and still only a screenful drawn.
  await until("return lastInView(trustCards(), arguments[0]);", "the last trust in view", [TRUSTS]);
  state = await listState("trustCards");
  assert.ok(state.drawn <= DRAWN_AT_MOST, `${state.drawn} cards drawn at the end`);
  assert.deepEqual(state.shown.at(-1), [TRUSTS, seededName(1)]);
  // The cards in view are the consecutive places before the last, in order.
  state.shown.forEach(([place, name], i) => {
    assert.equal(place, TRUSTS - state.shown.length + 1 + i);
    assert.equal(name, seededName(TRUSTS + 1 - place));
  });
  await app.saveScreenshot("trust-list-5000-end");

  // A search typed key by key, over every trust and not only the drawn ones: the ten 0420x.
  await page("scrollTo(0, 0); return true;");
  await app.type("input[placeholder='Search by name...']", "Trust 0420");
  await until("return trustCards().length === 10;", "the ten trusts found");
  state = await listState("trustCards");
  assert.deepEqual(state.sizes, ["10"]);
  assert.deepEqual(
    await page("return trustCards().map(titleOf);"),
    Array.from({ length: 10 }, (_, i) => seededName(4209 - i)),
  );
  await app.saveScreenshot("trust-list-5000-search");

  // Sorted by name, the list still ends at its last name.
  await page("typeInto(\"input[placeholder='Search by name...']\", ''); return true;");
  await until("return trustCards()[0]?.getAttribute('aria-setsize') === arguments[0];", "the whole list again", [String(TRUSTS)]);
  await page("click('button', 'Name'); return true;");
  await until("return titleOf(trustCards()[0]) === arguments[0];", "the list sorted by name", [seededName(1)]);
  await until("return lastInView(trustCards(), arguments[0]) && titleOf(atPlace(trustCards(), arguments[0])) === arguments[1];",
    "the last name at the end", [TRUSTS, seededName(TRUSTS)]);
});

test("the card holding the keyboard focus stays in the page while the list scrolls away from it", async () => {
  await page("scrollTo(0, 0); return true;");
  await until("return inView(atPlace(trustCards(), 2) ?? document.body);", "the second card at the top");
  await page("const b = byText('button', 'View', atPlace(trustCards(), 2)); b.focus(); return document.activeElement === b;");
  await until("return lastInView(trustCards(), arguments[0]);", "the end of the list", [TRUSTS]);
  assert.deepEqual(
    await page(`const a = document.activeElement; const card = a.closest('.trust-card');
      return [a.isConnected, a.textContent, card?.getAttribute('aria-posinset'), card && titleOf(card)];`),
    [true, "View", "2", seededName(2)],
  );
  // Tab goes on to the next card's buttons, as it did before the list was scrolled.
  await app.keys("\uE004");
  assert.deepEqual(
    await page("const a = document.activeElement; return [a.textContent, a.closest('.trust-card')?.getAttribute('aria-posinset')];"),
    ["Delete", "2"],
  );
});

test("a trust with 500 beneficiaries draws a screenful of their cards and scrolls to the last", async () => {
  await go(`/trusts/trust-${TRUSTS}`);
  await until("return $$('.tab-bar button').some((b) => b.textContent.includes('500 items'));", "the trust page");
  await page("$$('.tab-bar button').find((b) => b.textContent.includes('Beneficiaries')).click(); return true;");
  await until("return entityCards().length > 0;", "the beneficiaries' cards");
  let state = await listState("entityCards");
  assert.ok(state.drawn <= DRAWN_AT_MOST, `${state.drawn} cards drawn`);
  assert.deepEqual(state.sizes, [String(HEIRS)]);
  assert.equal(state.role, "list");
  await until("return lastInView(entityCards(), arguments[0]);", "the last beneficiary in view", [HEIRS]);
  state = await listState("entityCards");
  assert.deepEqual(state.shown.at(-1), [HEIRS, "Heir 00500"]);
  // The add button below the list is reached too.
  assert.equal(await page("return inView($('.add-entity'));"), true);
  await app.saveScreenshot("trust-tab-500-beneficiaries-end");
});
