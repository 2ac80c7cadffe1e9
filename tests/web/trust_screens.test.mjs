// The trust screens in the real window against the real back end: the dashboard, the trust
// list (names in every script), the trust page with its overview, entity tabs, tax identifier
// and document view, and the drop-downs' contrast in the dark theme.
// One program start serves every check; the checks run in order on the data they build up.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startUnlocked, waitFor } from "./support/app.mjs";
import { DOM_HELPERS, assertDropDownsReadable } from "./support/page_helpers.mjs";

const HOSTILE = "<img src=x onerror=alert(1)>";

let app;

// The screen's own helpers, beside the shared ones: forms, cards and the tab bar.
const HELPERS = `${DOM_HELPERS}
const setValue = (css, value) => {
  const e = typeof css === "string" ? $(css) : css;
  setNative(e, value);
  e.dispatchEvent(new Event("input", { bubbles: true }));
};
const form = () => $(".entity-form");
const field = (name) => $("[name='" + name + "']", form());
const messagesOf = () => $$(".entity-form p.text-red-600").map((p) => p.textContent);
const cards = () => $$(".entity-card");
const cardTitles = () => cards().map((c) => $(".card-title", c).textContent);
const cardOf = (title) => cards().find((c) => $(".card-title", c).textContent === title);
const tabCard = (title) => $$(".tab-bar button").find((b) => b.textContent.includes(title));
const pageError = () => $(".page-error")?.textContent ?? null;
`;

const page = (body, args = []) => app.execute(`${HELPERS}\n${body}`, args);
const pageAsync = async (body, args = []) => {
  const result = await app.run(`${HELPERS}\n${body}`, args);
  if (!result.ok) throw new Error(`page script failed: ${result.e}`);
  return result.v;
};
// On a timeout the message says what the page showed: its error banner and the form's messages.
const until = (body, what, args = []) =>
  waitFor(() => page(body, args), { what, timeout: 10000 }).catch(async (e) => {
    const shown = await page("return { error: pageError(), messages: form() ? messagesOf() : null };").catch(() => null);
    throw new Error(`${e.message}; the page shows ${JSON.stringify(shown)}`);
  });
const bridge = (cmd, args = {}) => app.command(cmd, args);

async function shot(name) {
  // Wait for the layout to settle: two animation frames.
  await pageAsync("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`trust-${name}`);
}

async function go(route) {
  // A route change inside the page, as the sidebar's and the cards' links do it.
  await page("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); return true;", [route]);
}

// A route change to a screen that loads its data when shown (the dashboard, the trust list),
// drawing its loading view meanwhile: checks begin once that view has come and gone, so they
// never read a screen that the load is about to replace.
async function goAndLoad(route) {
  // Already there: the screen was loaded when it was entered, and nothing loads it again.
  if ((await page("return location.pathname;")) === route) return;
  await page(`window.__loadSeen = false;
    window.__loadWatch?.disconnect();
    const loading = () => $$('[data-screen]').some((e) => e.textContent.trim() === 'Loading...');
    window.__loadWatch = new MutationObserver(() => { if (loading()) window.__loadSeen = true; });
    window.__loadWatch.observe(document.body, { childList: true, subtree: true, characterData: true });
    history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));
    return true;`, [route]);
  await until("return window.__loadSeen === true && !$$('[data-screen]').some((e) => e.textContent.trim() === 'Loading...');",
    `the screen at ${route} loaded`);
}

// The trust page keeps showing the lists it had while it loads them again: it counts as open
// once every tab card shows what the back end holds.
const TAB_LISTS = [["Beneficiaries", "beneficiaries"], ["Trustees", "trustees"], ["Grantors", "grantors"],
  ["Representatives", "representatives"], ["Trust Protectors", "trust_protectors"], ["Assets", "assets"],
  ["Documents", "documents"], ["Meetings", "meeting_minutes"]];

async function reopenTrust() {
  await goAndLoad("/trusts");
  await go(`/trusts/${trustId}`);
  const lists = await bridge("get_entities", { trustId });
  const counts = TAB_LISTS.map(([tab, key]) => [tab, `${lists[key].length} items`]);
  await until(`return $$('.info-card').length === 7 && $$('.tab-bar button').length === 11 &&
    arguments[0].every(([tab, count]) => tabCard(tab)?.textContent.includes(count));`, "the trust page with its lists", [counts]);
}


let trustId;

before(async () => {
  app = await startUnlocked();
});

after(async () => {
  await app?.end();
});

test("the dashboard counts the trusts and lists the five changed last", async () => {
  await until("return document.body.textContent.includes('No trusts yet. Create your first trust!');", "the empty dashboard");
  const empty = await page("return $$('.text-3xl').map((e) => e.textContent);");
  assert.deepEqual(empty, ["0", "0", "0"]);

  // Seven trusts, created one after the other so that their times differ; the last changed
  // comes first. One has neither type nor state, one a type without a label.
  const newTrusts = [
    ["Smith Family Trust", "living", "CA"],
    ["Goldsmith Trust", "special_needs", "NY"],
    ["Alpha Trust", "revocable", "TX"],
    ["Zephyr Trust", "dynasty", "WA"],
    ["Plain Trust", "", null],
    ["Beta Trust", "living", "OR"],
    [HOSTILE, "irrevocable", "NV"],
  ];
  const ids = {};
  for (const [name, trustType, state] of newTrusts) {
    const created = await bridge("create_trust", state ? { name, trustType, state } : { name, trustType });
    ids[name] = created.id;
  }
  // The order below rests on the creation times: each one later than the one before.
  const times = await Promise.all(Object.values(ids).map(async (id) => (await bridge("get_trust", { id })).updated_at));
  assert.ok(times.every((t, i) => i === 0 || t > times[i - 1]), times.join(" "));
  await bridge("update_trust", { id: ids["Beta Trust"], isDraft: false });
  trustId = ids[HOSTILE];

  await goAndLoad("/trusts");
  await goAndLoad("/");
  // The figures and the list are read in the same script as the check that they are there.
  const recent = await until(`const links = $$('ul li a');
    if ($$('.text-3xl').map((e) => e.textContent).join(',') !== '7,6,1' || links.length !== 5) return null;
    return links.map((a) => [a.getAttribute('href'), a.children[0].textContent, a.children[1].textContent]);`,
  "the counts 7, 6 and 1 with five recent trusts");
  assert.equal(recent.length, 5);
  // Beta Trust changed last (its status), then the others newest first.
  assert.deepEqual(recent.map((r) => r[1]), ["Beta Trust", HOSTILE, "Plain Trust", "Zephyr Trust", "Alpha Trust"]);
  assert.equal(recent[0][0], `/trusts/${ids["Beta Trust"]}`);
  const today = await page("return new Date().toLocaleDateString();");
  assert.equal(recent[2][2], `Not specified • No state • Updated ${today}`);
  assert.equal(recent[3][2], `dynasty • WA • Updated ${today}`);
  assert.equal(recent[1][2], `Irrevocable Trust • NV • Updated ${today}`);
  assert.equal(await page("return document.querySelectorAll('img').length;"), 0);
  await shot("dashboard");
});

test("the trust list searches, filters, sorts both ways and deletes after a confirmation", async () => {
  await goAndLoad("/trusts");
  await until("return !!$(\"input[placeholder='Search by name...']\");", "the trust list");
  const names = () => page("return $$('.trust-card h3').map((h) => h.textContent);");
  assert.equal((await names()).length, 7);
  // Newest first at the start, the date button marked descending.
  assert.equal((await names())[0], "Beta Trust");
  assert.equal(await page("return byText('button', 'Date ↓') !== undefined;"), true);

  await page("typeInto(\"input[placeholder='Search by name...']\", 'smith'); return true;");
  assert.deepEqual((await names()).sort(), ["Goldsmith Trust", "Smith Family Trust"]);
  await page("typeInto(\"input[placeholder='Search by name...']\", 'nomatch'); return true;");
  assert.equal(await page("return document.body.textContent.includes('No trusts match your search');"), true);
  await page("typeInto(\"input[placeholder='Search by name...']\", ''); return true;");

  const options = await page("return $$('select option').map((o) => [o.value, o.textContent]);");
  assert.deepEqual(options, [
    ["", "All types"],
    ["dynasty", "dynasty"],
    ["irrevocable", "Irrevocable Trust"],
    ["living", "Living Trust"],
    ["revocable", "Revocable Trust"],
    ["special_needs", "Special Needs Trust"],
  ]);
  await page("choose('select', 'living'); return true;");
  assert.deepEqual(await names(), ["Beta Trust", "Smith Family Trust"]);
  await page("choose('select', ''); return true;");

  await page("click('button', 'Name'); return true;");
  const ascending = await names();
  assert.equal(await page("return byText('button', 'Name ↑') !== undefined;"), true);
  assert.deepEqual(ascending.slice(1), ["Alpha Trust", "Beta Trust", "Goldsmith Trust", "Plain Trust", "Smith Family Trust", "Zephyr Trust"]);
  await page("click('button', 'Name ↑'); return true;");
  assert.deepEqual(await names(), [...ascending].reverse());
  await page("click('button', 'Date'); return true;");
  assert.equal((await names())[0], "Smith Family Trust");
  assert.equal(await page("return byText('button', 'Date ↑') !== undefined;"), true);
  await page("click('button', 'Type'); return true;");
  assert.equal(await page("return byText('button', 'Type ↑') !== undefined;"), true);
  assert.equal((await names())[0], "Plain Trust");

  const cardText = await page(`return $$('.trust-card').find((c) => $('h3', c).textContent === arguments[0]).textContent;`, [HOSTILE]);
  assert.match(cardText, /Type: Irrevocable TrustState: NVUpdated: /);
  assert.equal(await page("return document.querySelectorAll('img').length;"), 0);
  await shot("list");

  const deleteOf = "click('button', 'Delete', $$('.trust-card').find((c) => $('h3', c).textContent === 'Goldsmith Trust')); return true;";
  await page(deleteOf);
  assert.equal(await page("return document.body.textContent.includes(arguments[0]);", ['Are you sure you want to delete "Goldsmith Trust"?']), true);
  await page("click('button', 'Cancel'); return true;");
  await app.settled();
  assert.equal((await names()).includes("Goldsmith Trust"), true);
  assert.equal((await bridge("get_trusts")).some((t) => t.name === "Goldsmith Trust"), true);
  await page(deleteOf);
  await page("click('button', 'Confirm'); return true;");
  await until("return $$('.trust-card h3').length === 6;", "the list without the deleted trust");
  assert.equal((await names()).includes("Goldsmith Trust"), false);
  assert.equal((await bridge("get_trusts")).some((t) => t.name === "Goldsmith Trust"), false);
});

async function openTab(title) {
  await page(`const b = tabCard(arguments[0]); if (!b) throw new Error('no tab ' + arguments[0]); b.click(); return true;`, [title]);
}

const tabCount = (title) => page("return tabCard(arguments[0]).textContent.match(/(\\d+) items/)[1];", [title]).then(Number);

test("a name in Chinese, Japanese or Korean script is drawn in its own glyphs in the trust list", async () => {
  const names = ["山田家族信託", "김씨 가족 신탁"];
  const created = [];
  for (const name of names) created.push((await bridge("create_trust", { name, trustType: "living", state: "CA" })).id);
  try {
    await goAndLoad("/");
    await goAndLoad("/trusts");
    // Each character's box as drawn, beside that of a character no font has (U+0378, not
    // assigned), which is drawn as the empty box every missing glyph gets.
    const drawn = await until(`
      const heads = $$('.trust-card h3').filter((h) => arguments[0].includes(h.textContent));
      if (heads.length !== arguments[0].length) return null;
      return heads.map((h) => {
        const missing = document.createElement('span');
        missing.textContent = '\u0378';
        h.append(missing);
        const box = missing.getBoundingClientRect().width;
        missing.remove();
        const text = h.firstChild;
        const widths = [...text.textContent].map((ch, i) => {
          if (ch === ' ') return null;
          const r = document.createRange();
          r.setStart(text, i);
          r.setEnd(text, i + 1);
          return r.getBoundingClientRect().width;
        }).filter((w) => w !== null);
        return { name: h.textContent, box, widths, em: parseFloat(getComputedStyle(h).fontSize) };
      });`, "the names in the list", [names]);
    for (const { name, box, widths, em } of drawn) {
      for (const w of widths) {
        // A CJK glyph is one em wide; the missing-glyph box is narrower.
        assert.ok(Math.abs(w - em) < em * 0.1, `${name}: a glyph ${w} wide at ${em} px`);
        assert.notEqual(w.toFixed(1), box.toFixed(1), `${name}: drawn as the missing-glyph box`);
      }
    }
    await shot("list-cjk-names");
  } finally {
    for (const id of created) await bridge("delete_trust", { id });
  }
});

test("the trust page opens on the overview and toggles the status", async () => {
  await bridge("create_amendment", { trustId, name: "First amendment", description: null, effectiveDate: null });
  await go(`/trusts/${trustId}`);
  await until("return $(\"[data-testid='page-title']\")?.textContent === arguments[0] && !!$('.quick-stats');", "the trust page", [HOSTILE]);
  const info = await page("return Object.fromEntries($$('.info-card').map((c) => [c.dataset.heading, c.children[1].textContent]));");
  assert.equal(info["Trust Name"], HOSTILE);
  assert.equal(info["Trust Type"], "Irrevocable Trust");
  assert.equal(info["State"], "NV");
  assert.equal(info["Status"], "DraftActivate");
  assert.equal(info["Effective Date"], "Not set");
  assert.deepEqual(await page("return $$('.tab-bar button').map((b) => b.textContent.replace(/\\d+ items/, '').replace(/^\\W+/u, ''));"),
    ["Beneficiaries", "Trustees", "Grantors", "Representatives", "Trust Protectors", "Assets", "Documents", "Meetings",
     "Terms", "Amendments", "Tax ID"]);
  await until("return tabCard('Amendments').textContent.endsWith('1 items');", "the amendment count");
  assert.equal(await page("return tabCard('Amendments').className === tabCard('Trustees').className;"), true, "never highlighted");
  await page("click('.info-card button', 'Activate'); return true;");
  await until("return byText('.info-card button', 'Mark Draft') !== undefined;", "the active status");
  assert.equal((await bridge("get_trust", { id: trustId })).is_draft, false);
  assert.equal(await page("return document.querySelectorAll('img').length;"), 0);
  await shot("overview");

  await page("tabCard('Amendments').click(); return true;");
  await until("return location.pathname === arguments[0];", "the amendments list", [`/trust/${trustId}/amendments`]);
});

// Bad input of every person form, then the good values; each entry is a tab and its own fields.
const PEOPLE = [
  { tab: "Beneficiaries", key: "beneficiaries", add: "+ Add Beneficiary", name: "Ann Heir", extra: { relationship: "Child" } },
  { tab: "Trustees", key: "trustees", add: "+ Add trustee", name: "Tom Trustee", extra: {} },
  { tab: "Grantors", key: "grantors", add: "+ Add grantor", name: "Gail Grantor", extra: {} },
  { tab: "Representatives", key: "representatives", add: "+ Add representative", name: "Rita Rep", extra: { authority: "Sign documents" } },
  { tab: "Trust Protectors", key: "trust_protectors", add: "+ Add trust_protector", name: `Pat ${HOSTILE}`, extra: { powers: "Remove trustees" } },
];

test("every person form refuses bad input with its messages, then adds, masks, reveals, edits", async () => {
  await reopenTrust();
  for (const person of PEOPLE) {
    await openTab(person.tab);
    await until("return document.body.textContent.includes(arguments[0]);", `the empty ${person.key}`, [`No ${person.key} added yet`]);
    await page("click('button', arguments[0]); return true;", [person.add]);
    const typed = await page(`
      typeInto(field('name'), arguments[0]);
      typeInto(field('email'), 'wrong@example');
      const phone = typeInto(field('phone'), '555123456');
      typeInto(field('zip'), '1234');
      if (field('percentage')) typeInto(field('percentage'), '101');
      click('.entity-form button', 'Save');
      return phone;`, [person.name]);
    // The phone is formatted as each digit arrives.
    assert.deepEqual(typed, ["(5", "(55", "(555", "(555) 1-", "(555) 12-", "(555) 123-", "(555) 123-4", "(555) 123-45", "(555) 123-456"]);
    const expected = [
      "Invalid email address",
      "Phone must be 10-15 digits (include country code for non-US numbers)",
      'Must be 5-digit ZIP, ZIP+4 format, or "exempt"',
    ];
    if (person.key === "beneficiaries") expected.push("Percentage cannot exceed 100");
    assert.deepEqual(await page("return messagesOf();"), expected, person.tab);
    if (person.key === "beneficiaries") await shot("form-messages");
    assert.equal(await tabCount(person.tab), 0);

    await page(`
      typeInto(field('email'), 'person@example.com');
      typeInto(field('phone'), '7', { clear: false });
      choose(".entity-form select[aria-label='State']", 'CA');
      typeInto(field('zip'), '12345');
      typeInto(field('address'), '12 Elm Street, Salem');
      if (field('percentage')) typeInto(field('percentage'), '50');
      for (const [key, value] of Object.entries(arguments[0])) typeInto(field(key), value);
      return true;`, [person.extra]);
    assert.equal(await page("return field('phone').value;"), "(555) 123-4567");
    if (person.key === "beneficiaries") {
      // The same through the keyboard: the field is reformatted as the keys arrive.
      await app.type(".entity-form [name='phone']", "1 555 123 4567");
      assert.equal(await page("return field('phone').value;"), "+1 (555) 123-4567");
      await app.type(".entity-form [name='phone']", "5551234567");
      assert.equal(await page("return field('phone').value;"), "(555) 123-4567");
    }
    assert.deepEqual(await page("return messagesOf();"), [], "changing a field removes its message");
    await page("click('.entity-form button', 'Save'); return true;");
    await until("return cards().length === 1 && !form();", `the new ${person.key} card`);
    assert.equal(await tabCount(person.tab), 1);
    assert.deepEqual(await page("return cardTitles();"), [person.name]);

    const contact = () => page("return $$('.entity-card .contact-block > div').map((d) => d.textContent);");
    assert.deepEqual(await contact(), [
      "Email:**************.com\u{1F441}\u{FE0F}\u{200D}\u{1F5E8}\u{FE0F}",
      "Phone:**********4567\u{1F441}\u{FE0F}\u{200D}\u{1F5E8}\u{FE0F}",
      "Address:************** Salem\u{1F441}\u{FE0F}\u{200D}\u{1F5E8}\u{FE0F}",
    ]);
    await page("click(\".contact-block [data-field='phone'] button[title='Toggle reveal']\"); return true;");
    const revealed = await contact();
    assert.equal(revealed[1], "Phone:(555) 123-4567\u{1F441}\u{FE0F}");
    assert.match(revealed[0], /^Email:\*+\.com/);
    assert.match(revealed[2], /^Address:\*+ Salem/);
    await page("click(\".contact-block [data-field='phone'] button[title='Toggle reveal']\"); return true;");

    // The stored record holds the formatted phone and the state's code.
    const stored = (await bridge("get_entities", { trustId }))[person.key][0];
    assert.equal(stored.phone, "(555) 123-4567");
    assert.equal(stored.state, "CA");

    await page("click('.entity-card button', 'Edit'); return true;");
    assert.equal(await page("return byText('.entity-form button', 'Update') !== undefined && field('name').value;"), person.name);
    if (person.key === "trustees") {
      // A successor picks a primary trustee, never the one being edited.
      await page("choose(\".entity-form select[name='role']\", 'successor'); return true;");
      assert.deepEqual(await page("return $$('option', field('successor_for')).map((o) => o.textContent);"),
        ["-- Select primary trustee --"]);
      await page("choose(\".entity-form select[name='role']\", 'primary'); return true;");
    }
    await page("typeInto(field('name'), arguments[0] + ' Jr'); click('.entity-form button', 'Update'); return true;", [person.name]);
    await until("return cardTitles()[0] === arguments[0] && !form();", `the edited ${person.key}`, [`${person.name} Jr`]);
    await shot(`tab-${person.key}`);
  }
  assert.equal(await page("return document.querySelectorAll('img').length;"), 0);
});

test("a person added without e-mail and contact is refused by the create rules", async () => {
  await openTab("Grantors");
  await page("click('button', '+ Add grantor'); typeInto(field('name'), 'No Contact'); click('.entity-form button', 'Save'); return true;");
  await until("return pageError() === 'Email is required, Either address or phone is required';", "the create-rule error");
  assert.equal(await tabCount("Grantors"), 1);
  await page("click('.entity-form button', 'Cancel'); return true;");
});

test("an asset follows its type, stores cents, links two beneficiaries and carries transfer wording", async () => {
  // A second beneficiary to allocate to.
  await bridge("create_entity", { entityType: "beneficiary", trustId, name: "Ben Heir", data: { email: "b@example.com", phone: "(555) 000-1111", is_primary: false } });
  // Leaving the page and coming back loads the lists afresh and drops the page error.
  await reopenTrust();
  await openTab("Assets");
  await until("return document.body.textContent.includes('No assets added yet');", "the assets tab");
  await page("click('button', '+ Add asset'); return true;");
  const realEstate = await page("return [!!field('address'), !!field('city'), !!field('zip'), !!field('institution')];");
  assert.deepEqual(realEstate, [true, true, true, false]);
  await page("choose(\".entity-form select[name='asset_type']\", 'bank_account'); return true;");
  assert.deepEqual(await page("return [!!field('address'), !!field('institution'), !!field('account_number')];"), [false, true, true]);

  const wordingWorks = await page(`
    typeInto(field('name'), arguments[0]);
    typeInto(field('institution'), 'First Bank');
    typeInto(field('account_number'), '9876543210');
    setValue(field('value'), '2.5');
    const labels = $$('.allocation label').map((l) => l.textContent);
    for (const box of $$('.allocation input')) box.click();
    typeInto(field('description'), 'Checking account');
    return labels;`, [`Savings ${HOSTILE}`]);
  assert.deepEqual(wordingWorks, ["Ann Heir Jr", "Ben Heir (Contingent)"]);

  await page("click('button', '+ Generate Transfer Wording'); return true;");
  await until("return !!field('wording') || pageError() !== null;", "the transfer wording");
  assert.equal(await page("return pageError();"), null);
  const generated = await page("return field('wording').value;");
  assert.ok(generated.split("{{EFFECTIVE_DATE}}").length >= 2, generated);
  await page("choose(\".entity-form input[name='effective_date']\", '2026-04-01'); return true;");
  const dated = await page("return field('wording').value;");
  assert.equal(dated, generated.replace("{{EFFECTIVE_DATE}}", "2026-04-01"));
  await page("click('.entity-form button', 'Save'); return true;");
  await until("return cards().length === 1 && !form() && cards()[0].textContent.includes('Allocated to:');", "the asset card");

  const asset = (await bridge("get_entities", { trustId })).assets[0];
  assert.equal(asset.value, 250);
  assert.equal(asset.asset_type, "bank_account");
  assert.equal(asset.institution, "First Bank");
  assert.equal(asset.description, `${dated}\n\n---\n\nChecking account`);
  const beneficiaries = (await bridge("get_entities", { trustId })).beneficiaries;
  assert.deepEqual((await bridge("get_asset_beneficiaries", { assetId: asset.id })).sort(), beneficiaries.map((b) => b.id).sort());
  const card = await page("return cards()[0].textContent;");
  assert.match(card, /Value: \$2\.5/);
  assert.match(card, /Account:\*{6}3210/);
  // The names come in the order the links are read back.
  const allocated = card.match(/Allocated to: (.*)$/)[1].split(", ").sort();
  assert.deepEqual(allocated, ["Ann Heir Jr", "Ben Heir"]);
  assert.equal(await tabCount("Assets"), 1);

  // Editing loads the wording, its date, the description and the linked beneficiaries again.
  await page("click('.entity-card button', 'Edit'); return true;");
  await until("return $$('.allocation input').filter((b) => b.checked).length === 2;", "the asset's links");
  assert.deepEqual(await page("return [field('wording').value, field('effective_date').dataset.value, field('description').value, field('value').value];"),
    [dated.trim(), "2026-04-01", "Checking account", "2.5"]);
  await page("click('.entity-form button', 'Cancel'); return true;");

  // A real-estate asset shows its address fields and keeps them.
  await page(`click('button', '+ Add asset'); typeInto(field('name'), 'House');
    typeInto(field('address'), '1 Main St'); typeInto(field('city'), 'Reno');
    choose(".entity-form select[aria-label='State']", 'NV'); typeInto(field('zip'), '89501');
    typeInto(field('value'), '350000'); click('.entity-form button', 'Save'); return true;`);
  await until("return cards().length === 2 && !form();", "the second asset");
  const house = (await bridge("get_entities", { trustId })).assets.find((a) => a.name === "House");
  assert.deepEqual([house.asset_type, house.address, house.city, house.state, house.zip, house.value], ["real_estate", "1 Main St", "Reno", "NV", "89501", 35000000]);
  assert.equal(await page("return document.querySelectorAll('img').length;"), 0);
  await shot("tab-assets");
});

test("documents and meetings are added, checked and shown", async () => {
  await openTab("Documents");
  await page("click('button', '+ Add document'); typeInto(field('name'), 'W'); click('.entity-form button', 'Save'); return true;");
  assert.deepEqual(await page("return messagesOf();"), ["Name must be at least 2 characters"]);
  // Choosing a file replaces the typed name with the file's name; nothing else of it is used.
  await page(`typeInto(field('name'), 'Last will');
    const files = new DataTransfer();
    files.items.add(new File(["content"], "Last Will.pdf", { type: "application/pdf" }));
    field('file').files = files.files;
    field('file').dispatchEvent(new Event("change", { bubbles: true }));
    return true;`);
  assert.equal(await page("return field('name').value;"), "Last Will.pdf");
  await page("$('#is-notarized').click(); click('.entity-form button', 'Save'); return true;");
  await until("return cards().length === 1 && !form();", "the document card");
  assert.match(await page("return cards()[0].textContent;"), /File: Last Will\.pdf✓ Notarized/);
  await page("click('.entity-card button', 'Edit'); $('#is-notarized').click(); click('.entity-form button', 'Update'); return true;");
  await until("return !form() && !cards()[0].textContent.includes('Notarized');", "the un-notarized document");
  assert.match(await page("return cards()[0].textContent;"), /File: Last Will\.pdf/);
  await shot("tab-documents");

  await openTab("Meetings");
  await page(`click('button', '+ Add Meeting');
    choose(".entity-form input[name='meeting_date']", '2026-01-15');
    setValue(field('meeting_time'), '14:30');
    setValue(field('votes_for'), '1.5');
    click('.entity-form button', 'Save'); return true;`);
  assert.deepEqual(await page("return messagesOf();"), ["Must be a whole number"]);
  await page("typeInto(field('votes_for'), '2'); typeInto(field('location'), 'Office'); click('.entity-form button', 'Save'); return true;");
  await until("return cards().length === 1 && !form();", "the meeting card");
  const day = await page("return new Date(2026, 0, 15).toLocaleDateString();");
  const card = await page("return cards()[0].textContent;");
  assert.match(card, new RegExp(`^Unnamed Meeting.*${day.replace(/\//g, "\\/")} at 14:30Location: OfficeVotes: 2 for / 0 against / 0 abstain$`));
  const meeting = (await bridge("get_entities", { trustId })).meeting_minutes[0];
  assert.equal(meeting.meeting_date, "2026-01-15T00:00:00.000Z");
  assert.equal(meeting.votes_against, null);
  await shot("tab-meetings");
});

test("deleting asks first; a beneficiary still linked to an asset is refused by the back end", async () => {
  await reopenTrust();
  await openTab("Beneficiaries");
  await until("return cards().length === 2;", "the beneficiaries");
  await page("click('button', 'Delete', cardOf('Ann Heir Jr')); return true;");
  assert.equal(await page("return document.body.textContent.includes('Are you sure you want to delete this item?');"), true);
  await page("click('button', 'Cancel'); return true;");
  assert.equal(await page("return document.body.textContent.includes('Are you sure you want to delete this item?');"), false);
  await page("click('button', 'Delete', cardOf('Ann Heir Jr')); click('button', 'Confirm'); return true;");
  await until("return pageError() !== null;", "the refusal");
  assert.match(await page("return pageError();"), /FOREIGN KEY constraint failed/);
  assert.equal(await tabCount("Beneficiaries"), 2);

  // The asset first, then the people; each count follows.
  const order = [["Assets", 2], ["Beneficiaries", 2], ["Trustees", 1], ["Grantors", 1], ["Representatives", 1],
    ["Trust Protectors", 1], ["Documents", 1], ["Meetings", 1]];
  for (const [tab, count] of order) {
    await openTab(tab);
    for (let left = count; left > 0; left--) {
      await until("return cards().length === arguments[0];", `${tab} cards`, [left]);
      await page("click('button', 'Delete', cards()[0]); click('button', 'Confirm'); return true;");
      await until("return cards().length === arguments[0];", `${tab} after a delete`, [left - 1]);
    }
    assert.equal(await tabCount(tab), 0, tab);
  }
  const lists = await bridge("get_entities", { trustId });
  for (const key of ["beneficiaries", "trustees", "grantors", "representatives", "trust_protectors", "assets", "documents", "meeting_minutes"]) {
    assert.equal(lists[key].length, 0, key);
  }
});

test("the tax identifier is typed formatted, checked, stored, masked, revealed and cleared", async () => {
  await openTab("Tax ID");
  await until("return document.body.textContent.includes('Not set');", "the tax ID tab");
  await page("click('button', 'Add Tax ID'); return true;");
  assert.equal(await page("return $(\"input[name='taxIdType'][value='ssn']\").checked;"), true);
  assert.deepEqual(await page("return typeInto('#tax-id-input', '123456789').slice(-1);"), ["123-45-6789"]);
  await page("$(\"input[name='taxIdType'][value='ein']\").click(); return true;");
  assert.equal(await page("return $('#tax-id-input').value;"), "");
  await page("typeInto('#tax-id-input', '12345678'); click('button', 'Save'); return true;");
  assert.equal(await page("return $('#tax-id-input').nextElementSibling?.textContent;"), "Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)");
  assert.equal(await bridge("get_trust_tax_id", { trustId }), null);
  const typed = await page("return typeInto('#tax-id-input', '123456789');");
  assert.equal(typed.at(-1), "12-3456789");
  await page("click('button', 'Save'); return true;");
  await until("return $('.tax-id-value')?.textContent.startsWith('******6789');", "the masked tax ID");
  assert.equal(await bridge("get_trust_tax_id", { trustId }), "12-3456789");
  assert.equal(await tabCount("Tax ID"), 1);
  await page("click(\".tax-id-value button[title='Toggle reveal']\"); return true;");
  assert.equal(await page("return $('.tax-id-value span').textContent;"), "12-3456789");

  await page("choose(\"input[name='trust_effective_date']\", '2026-03-01'); return true;");
  await until("return $(\"input[name='trust_effective_date']\").dataset.value === '2026-03-01';", "the effective date");
  assert.equal((await bridge("get_trust", { id: trustId })).effective_date.slice(0, 10), "2026-03-01");
  await shot("tab-tax-id");

  await page("click('button', 'Edit'); return true;");
  assert.equal(await page("return $(\"input[name='taxIdType'][value='ein']\").checked;"), true);
  await page("click('button', 'Clear'); return true;");
  await until("return document.body.textContent.includes('Not set');", "the cleared tax ID");
  assert.equal(await tabCount("Tax ID"), 0);
  assert.equal(await bridge("get_trust_tax_id", { trustId }), null);

  await reopenTrust();
  const day = await page("return new Date(2026, 2, 1).toLocaleDateString();");
  assert.equal(await page("return $$('.info-card').find((c) => c.dataset.heading === 'Effective Date').children[1].textContent;"), day);
});

test("the trust document view marks the terms notarized", async () => {
  await openTab("Terms");
  await until("return !!$(\"input[name='terms_notarized']\");", "the trust document view");
  await page("$(\"input[name='terms_notarized']\").click(); return true;");
  await until("return document.body.textContent.includes('✓ Notarized');", "the notarized badge");
  assert.equal((await bridge("get_trust", { id: trustId })).terms_notarized, true);
  assert.equal(await page("return pageError();"), null);
  await shot("tab-terms");
});

test("in the dark theme every drop-down's text and face give at least 4.5:1", async () => {
  await page("$('[data-testid=dark-mode-toggle]').click(); return true;");
  await until("return !!$('#root > [data-view=app].dark');", "the dark theme");
  const seen = [];
  const measure = async (where) => seen.push(...(await assertDropDownsReadable(app, where)));
  await goAndLoad("/trusts");
  await measure("the trust list");
  await reopenTrust();
  await openTab("Assets");
  await page("click('button', '+ Add asset'); return true;");
  await until("return !!form();", "the asset form");
  await measure("the asset form");
  await shot("dark-asset-form");
  await page("click('.entity-form button', 'Cancel'); return true;");
  await openTab("Trustees");
  await page("click('button', '+ Add trustee'); return true;");
  await until("return !!form();", "the trustee form");
  await measure("the trustee form");
  await page("click('.entity-form button', 'Cancel'); return true;");

  await go("/trusts/new");
  await until("return $$('.type-tile').length === 8;", "the wizard");
  await measure("the wizard's details");
  await page("typeInto(\"[name='trustName']\", 'Not Created'); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); click('button', 'Next'); return true;");
  await until("return document.body.textContent.includes('No grantors added');", "the wizard's parties");
  await page("click('button', '+ Add Grantor'); click('button', '+ Add Trustee'); return true;");
  await measure("the wizard's parties");
  await shot("dark-wizard-parties");
  // Leaving before the second "Next" creates nothing.
  await page("click('button', 'Back'); return true;");
  await until("return !!$(\"[name='trustName']\");", "step 1");
  await page("click('button', 'Cancel'); return true;");
  await until("return location.pathname === '/trusts';", "the trust list");
  assert.equal((await bridge("get_trusts")).some((t) => t.name === "Not Created"), false);
  console.log(`drop-downs measured: ${seen.length}`);
  await page("$('[data-testid=dark-mode-toggle]').click(); return true;");
  await until("return !$('#root > [data-view=app].dark');", "the light theme");
});
