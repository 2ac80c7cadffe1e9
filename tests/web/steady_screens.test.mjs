// Screens that stay still under the pointer and say what is wrong, in the real window against the
// real back end, each at the window's usual size and at its smallest with screenshots in both
// themes: the set-up and lock cards keep their place as the strength meter and an error arrive,
// and the passphrase field keeps the focus; the Add/Remove Clauses dialog keeps its place and size
// on every tab; a field's message comes and goes without moving the Save button; in the wizard's
// party rows Tab goes through the fields before Remove, and a removed row comes back with Undo;
// date fields show empty as empty, take a typed day and close their calendar on a choice, and a
// disabled Save says what it waits for; a backup's and an import's notices take their kind's
// colour and stay for their kind's time.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, unlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { sqlite, startSession, TEST_PASSPHRASE, tempDir } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";
import { darkest, decodePng } from "./support/png.mjs";

const SIZES = [[1280, 800], [800, 600]];
const KEY = { Tab: "\uE004", Shift: "\uE008", Space: "\uE00D", Enter: "\uE007", Backspace: "\uE003" };
const out = tempDir("brindlemar-steady-");
const backupPath = path.join(out, "backup.json");
const plainBackupPath = path.join(out, "plain.json");
const missingFile = path.join(out, "gone.pdf");

let app;
let trustId;
const { page, until, bridge, go } = pageCalls(() => app);
// Where an element is drawn: against the window's view for a dialog, against the document for
// the rest (a click scrolls what it clicks into view, which is no move of the screen's own).
const rectOf = (css, { inView = false } = {}) =>
  page(`const e = document.querySelector(arguments[0]); if (!e) return null; const r = e.getBoundingClientRect();
    const [x, y] = arguments[1] ? [0, 0] : [scrollX, scrollY];
    return { top: Math.round(r.top + y), left: Math.round(r.left + x), width: Math.round(r.width), height: Math.round(r.height) };`, [css, inView]);
const title = (text) => until("return $(\"[data-testid='page-title']\")?.textContent === arguments[0];", `the ${text} screen`, [text]);
const sizeName = ([w, h]) => `${w}x${h}`;

async function sized([width, height]) {
  await app.setWindowRect({ width, height });
  await until("return innerWidth === arguments[0] && innerHeight === arguments[1];", `the window at ${width} by ${height}`, [width, height]);
}

async function shot(name, size) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`steady-${name}-${sizeName(size)}`);
}

// The focused element, named by its name, its label or its text.
const focused = () => page(`const a = document.activeElement;
  return a.getAttribute('name') ?? a.getAttribute('aria-label') ?? a.textContent.trim();`);

// The application frame unlocked with a trust to work on, whatever the first test left behind,
// so each later test fails only for its own fault.
async function unlockedWithTrust() {
  if (trustId !== undefined) return;
  await app.navigate("app://localhost/");
  if ((await app.waitReady()) === "setup") {
    await bridge("set_passphrase", { passphrase: TEST_PASSPHRASE });
    await app.navigate("app://localhost/");
  }
  await app.unlock(TEST_PASSPHRASE);
  trustId = (await bridge("create_trust", { name: "Steady Family Trust", trustType: "living" })).id;
}

before(async () => {
  app = await startSession({ answers: [backupPath, backupPath, plainBackupPath, plainBackupPath] });
  assert.equal(await app.waitReady(), "setup");
});

after(async () => {
  await app?.end();
  await app?.setWindowRect?.({ width: 1200, height: 800 }).catch(() => {});
});

test("the set-up card keeps its place as the strength meter arrives; the lock card as an error does, the field keeping the focus", async () => {
  for (const size of SIZES) {
    await sized(size);
    // A new size centres the card afresh: the page is loaded again at this size.
    await app.navigate("app://localhost/");
    await app.waitView("setup");
    const card = "[data-view=setup] > div";
    const before = { card: await rectOf(card), confirm: await rectOf("#setup-confirmation"), button: await rectOf("form button[type=submit]") };
    await app.type("#setup-passphrase", "abc");
    await until("return !!$('[data-testid=strength-meter]');", "the strength meter");
    assert.deepEqual({ card: (await rectOf(card)).top, confirm: await rectOf("#setup-confirmation"), button: await rectOf("form button[type=submit]") },
      { card: before.card.top, confirm: before.confirm, button: before.button }, "the meter moved nothing");
    await app.type("#setup-confirmation", "abd");
    await app.clickButton("Set Passphrase");
    await app.waitText("[data-testid=error-box]", /./);
    assert.deepEqual(await rectOf("form button[type=submit]"), before.button, "the error moved the button");
    await shot("setup-meter", size);
  }

  await bridge("set_passphrase", { passphrase: TEST_PASSPHRASE });
  for (const size of SIZES) {
    await sized(size);
    await app.navigate("app://localhost/");
    await app.waitView("lock");
    const card = "[data-view=lock] > div";
    const before = { card: await rectOf(card), button: await rectOf("form button[type=submit]") };
    await app.click(await app.find("#lock-passphrase"));
    await app.keys("wrong passphrase 1!" + KEY.Enter);
    await app.waitText("[data-testid=error-box]", /^Incorrect passphrase\. \d attempts? remaining\.$/);
    assert.deepEqual({ card: (await rectOf(card)).top, button: await rectOf("form button[type=submit]") },
      { card: before.card.top, button: before.button }, "the error moved the card or its button");
    assert.equal(await page("return document.activeElement === $('#lock-passphrase');"), true, "the field keeps the focus");
    // The next attempt is typed at once, with no click.
    await app.keys("x");
    assert.equal(await page("return $('#lock-passphrase').value;"), "x");
    await shot("lock-wrong", size);
  }
  await unlockedWithTrust();
});

test("the Add/Remove Clauses dialog keeps its place and size on every tab, the variables panel as it is searched", async () => {
  await unlockedWithTrust();
  for (const size of SIZES) {
    await sized(size);
    await go("/trusts");
    await go(`/trusts/${trustId}`);
    await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
    await until("return !!$('.terms-document');", "the terms tab");
    await page("click('button', '+/- Clauses'); return true;");
    await until("return !!$('[data-testid=clause-editor] [role=dialog]') && $$('[data-testid=clause-editor] [role=dialog] .clause-card').length > 0;", "the clause dialog");
    const dialogAt = async () => ({ dialog: await rectOf("[data-testid=clause-editor] [role=dialog]", { inView: true }), tabs: await rectOf("[data-testid=clause-editor] [role=dialog] .clause-tabs", { inView: true }) });
    const first = await dialogAt();
    const heights = new Set();
    for (const tab of ["core", "trustee", "beneficiary", "distribution", "administrative", "special", "amendment"]) {
      await page("click(\"[data-tab='\" + arguments[0] + \"']\"); return true;", [tab]);
      await until("return $(\"[data-tab='\" + arguments[0] + \"']\").classList.contains('bg-blue-600');", `the ${tab} tab`, [tab]);
      await app.settled();
      heights.add(await page("return $$('[data-testid=clause-editor] [role=dialog] .clause-list > *').length;"));
      assert.deepEqual(await dialogAt(), first, `the ${tab} tab moved the dialog`);
    }
    assert.ok(heights.size > 1, `the tabs' lists differ in length: ${[...heights]}`);
    if (size[1] === 600) assert.ok(first.dialog.top >= 0 && first.dialog.top + first.dialog.height <= 600, "the dialog inside the window");
    await page("click(\"[data-tab='core']\"); return true;");
    await shot("clause-dialog", size);
    await page("click('button', 'Done'); return true;");
    await until("return !$('[data-testid=clause-editor] [role=dialog]');", "the closed dialog");

    // The variables panel, likewise, as a search shortens its list.
    await page("click('button', '{ } Variables'); return true;");
    await until("return $$('[data-testid=variables-panel] button[data-var]').length === 46;", "the variables panel");
    const panelAt = async () => ({ panel: await rectOf("[data-testid=variables-panel] [role=dialog]", { inView: true }),
      search: await rectOf("[data-testid=variables-panel] input[name='variable-search']", { inView: true }) });
    const whole = await panelAt();
    await app.type("[data-testid=variables-panel] input[name='variable-search']", "primary");
    await until("const n = $$('[data-testid=variables-panel] button[data-var]').length; return n > 0 && n < 46;", "the list searched");
    assert.deepEqual(await panelAt(), whole, "the search moved the panel");
    await shot("variables-searched", size);
    await page("click('button', 'Close', $('[data-testid=variables-panel]')); return true;");
    await until("return !$('[data-testid=variables-panel]');", "the closed panel");
  }
});

test("a field's message comes and goes in the line kept for it: the Save button does not move", async () => {
  await unlockedWithTrust();
  for (const size of SIZES) {
    await sized(size);
    await go(`/trusts/${trustId}`);
    await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Beneficiaries'));", "the trust page");
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Beneficiaries')).click(); return true;");
    await page("click('button', '+ Add Beneficiary'); return true;");
    await until("return !!$('.entity-form');", "the entry form");
    await page("typeInto(\".entity-form [name='name']\", 'Bea Message'); typeInto(\".entity-form [name='email']\", 'not an address'); return true;");
    await page("byText('.entity-form button', 'Save').dataset.saveButton = 'yes'; return true;");
    const save = "[data-save-button]";
    const before = await rectOf(save);
    await page("click('.entity-form button', 'Save'); return true;");
    await until("return $$('.entity-form p.text-red-600').some((p) => p.textContent === 'Invalid email address');", "the e-mail's message");
    assert.deepEqual(await rectOf(save), before, "the message moved Save");
    await page("$(\".entity-form [name='email']\").scrollIntoView({ block: 'center' }); return true;");
    await shot("field-message", size);
    await app.type(".entity-form [name='email']", "bea@example.com");
    await until("return !$$('.entity-form p.text-red-600').length;", "the message gone");
    assert.deepEqual(await rectOf(save), before, "the message going moved Save");
    await page("click('.entity-form button', 'Cancel'); return true;");
  }
});

test("in the wizard's party rows Tab goes through the fields before Remove; a removed row comes back with Undo", async () => {
  await unlockedWithTrust();
  const fields = ["name", "percentage", "email", "phone", "address", "city", "State", "zip", "Remove beneficiary"];
  for (const size of SIZES) {
    await sized(size);
    await go("/trusts/new");
    await until("return $$('.type-tile').length === 8;", "the wizard");
    await page("typeInto(\"[name='trustName']\", 'Rows Trust'); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); click('button', 'Next'); return true;");
    await until("return document.body.textContent.includes('No beneficiaries added');", "step 2");
    await page("click('button', '+ Add Beneficiary'); click('button', '+ Add Beneficiary'); return true;");
    await until("return $$(\"[data-section='beneficiary'] .party-row\").length === 2;", "two rows");
    await app.click(await app.find("[data-section='beneficiary'] .party-row [name='name']"));
    const seen = [await focused()];
    await app.keys("Ann Heir");
    for (let i = 1; i < fields.length; i++) {
      await app.keys(KEY.Tab);
      seen.push(await focused());
    }
    assert.deepEqual(seen, fields, "the order Tab takes through a row");
    await app.keys(KEY.Tab);
    assert.equal(await page("return document.activeElement.closest('.party-row') === $$(\"[data-section='beneficiary'] .party-row\")[1] && document.activeElement.name === 'name';"), true,
      "after Remove, Tab reaches the next row's name");
    // Back to the first row's Remove, pressed with the keyboard: the row goes, Undo takes the focus.
    await app.chord(KEY.Shift, KEY.Tab);
    assert.equal(await focused(), "Remove beneficiary");
    await app.keys(KEY.Space);
    await until("return $$(\"[data-section='beneficiary'] .party-row\").length === 1 && document.activeElement.textContent === 'Undo';", "the row removed, Undo focused");
    assert.equal(await page("return $(\"[data-section='beneficiary'] .undo-line\").textContent;"), "Ann Heir was removed.Undo");
    await shot("wizard-undo", size);
    await app.keys(KEY.Enter);
    await until("return $$(\"[data-section='beneficiary'] .party-row\").length === 2 && !$('.undo-line');", "the row back");
    assert.deepEqual(await page("return $$(\"[data-section='beneficiary'] .party-row [name='name']\").map((e) => e.value);"), ["Ann Heir", ""]);
    assert.equal(await page("return document.activeElement === $(\"[data-section='beneficiary'] .party-row [name='name']\");"), true, "the focus on the row brought back");
    // A row with nothing in it goes at once, with no Undo.
    await page("$$(\"[data-section='beneficiary'] .party-row\")[1].querySelector(\"button[title='Remove']\").click(); return true;");
    await until("return $$(\"[data-section='beneficiary'] .party-row\").length === 1;", "the empty row removed");
    assert.equal(await page("return !$('.undo-line');"), true);
    await go("/trusts");
    await title("Trusts");
  }
  const rows = (await bridge("get_trusts")).filter((t) => t.name === "Rows Trust");
  for (const t of rows) await bridge("delete_trust", { id: t.id });
});

test("a party the back end refuses is reported under the wizard's buttons, so Next stays where it was", async () => {
  await unlockedWithTrust();
  // The refusal comes from the database itself, as a failing statement would.
  sqlite(app.dataHome, "CREATE TRIGGER refuse_heir BEFORE INSERT ON beneficiaries WHEN NEW.name = 'Refused Heir' BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  try {
    for (const size of SIZES) {
      await sized(size);
      await go("/trusts/new");
      await until("return $$('.type-tile').length === 8;", "the wizard");
      await page("typeInto(\"[name='trustName']\", 'Refusal Trust ' + arguments[0]); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); click('button', 'Next'); return true;", [sizeName(size)]);
      await until("return document.body.textContent.includes('No beneficiaries added');", "step 2");
      await page("click('button', '+ Add Beneficiary'); typeInto($(\"[data-section='beneficiary'] .party-row [name='name']\"), 'Refused Heir'); return true;");
      await page("byText('button', 'Next').dataset.nextButton = 'yes'; return true;");
      const before = await rectOf("[data-next-button]");
      await app.click(await app.find("[data-next-button]"));
      await until("return !!$('.create-trust-wizard .page-error');", "the refusal shown");
      assert.match(await page("return $('.create-trust-wizard .page-error').textContent;"), /^Failed to save beneficiary "Refused Heir".*refused by test/);
      assert.deepEqual(await rectOf("[data-next-button]"), before, "the refusal moved Next");
      await page("$('.create-trust-wizard .page-error').scrollIntoView({ block: 'end' }); return true;");
      await shot("wizard-refusal", size);
      await go("/trusts");
      await title("Trusts");
    }
  } finally {
    sqlite(app.dataHome, "DROP TRIGGER refuse_heir;");
    const made = (await bridge("get_trusts")).filter((t) => t.name.startsWith("Refusal Trust"));
    for (const t of made) await bridge("delete_trust", { id: t.id });
  }
});

test("a date field shows empty as empty, takes a typed day, closes its calendar on a choice; Save says what it waits for", async () => {
  await unlockedWithTrust();
  for (const size of SIZES) {
    await sized(size);
    await go(`/trusts/${trustId}`);
    await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Meetings'));", "the trust page");
    await page("$$('.tab-bar button').find((b) => b.textContent.includes('Meetings')).click(); return true;");
    await page("click('button', '+ Add Meeting'); return true;");
    await until("return !!$(\".entity-form [name='meeting_date']\");", "the meeting form");
    const date = ".entity-form [name='meeting_date']";
    const empty = await page("const e = $(arguments[0]); return { value: e.value, held: e.dataset.value, placeholder: e.placeholder, type: e.type };", [date]);
    assert.deepEqual({ ...empty, placeholder: /^(MM|DD|YYYY)\W(MM|DD|YYYY)\W(MM|DD|YYYY)$/.test(empty.placeholder) },
      { value: "", held: "", placeholder: true, type: "text" }, JSON.stringify(empty));
    const saveDisabled = () => page("return byText('.entity-form button', 'Save').disabled;");
    assert.equal(await saveDisabled(), true);
    assert.equal(await app.text(".entity-form .waiting-for"), "Save waits for the Meeting Date.");
    // An empty time field draws no time in it either (its left part, where the time is drawn, is
    // all the field's white face in the light theme).
    if (!(await page("return !!$('#root > [data-view=app].dark');"))) {
      await page("$(\".entity-form [name='meeting_time']\").scrollIntoView({ block: 'center' }); return true;");
      await app.settled();
      const box = await page("const r = $(\".entity-form [name='meeting_time']\").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height, ratio: devicePixelRatio };");
      const picture = decodePng(Buffer.from(await app.screenshot(), "base64"));
      const s = box.ratio;
      const ink = darkest(picture, { x: (box.x + 4) * s, y: (box.y + 4) * s, w: (box.w / 2) * s, h: (box.h - 8) * s });
      assert.ok(ink > 200, `the empty time field draws something (its darkest pixel ${ink} of 255)`);
    }
    await page("$('.entity-form .waiting-for').scrollIntoView({ block: 'end' }); return true;");
    await shot("meeting-waits", size);

    // Typed key by key in the user's order, the day is held whole.
    const typed = empty.placeholder.replace("YYYY", "2026").replace("MM", "01").replace("DD", "15");
    await app.click(await app.find(date));
    await app.keys(typed.slice(0, 4));
    await app.settled();
    assert.equal(await app.text(".entity-form .waiting-for"), "Save waits for the Meeting Date as a whole date.");
    await app.keys(typed.slice(4));
    await until("return $(arguments[0]).dataset.value === '2026-01-15';", "the typed day held", [date]);
    assert.equal(await page("return $(arguments[0]).value;", [date]), typed);
    assert.equal(await saveDisabled(), false);
    assert.equal(await app.text(".entity-form .waiting-for"), null);

    // The calendar opens on the day held and closes on a choice.
    await app.click(await app.find(".entity-form .date-field button[aria-label='Choose a date']"));
    await until("return !!$('.date-calendar') && document.activeElement.dataset.day === '2026-01-15';", "the calendar on the 15th");
    await shot("meeting-calendar", size);
    await app.click(await app.find(".date-calendar [data-day='2026-01-20']"));
    await until("return !$('.date-calendar') && $(arguments[0]).dataset.value === '2026-01-20';", "the calendar closed on the 20th", [date]);
    assert.equal(await page("return document.activeElement === $(arguments[0]);", [date]), true);
    await page("click('.entity-form button', 'Cancel'); return true;");
  }

  // An amendment's effective date typed in part keeps Create disabled and says why; whole, it is stored.
  await go(`/trust/${trustId}/amendments/new`);
  await title("New Amendment");
  await app.type("input[name=name]", "Dated Amendment");
  const placeholder = await page("return $('input[name=effectiveDate]').placeholder;");
  const whole = placeholder.replace("YYYY", "2026").replace("MM", "02").replace("DD", "03");
  await app.click(await app.find("input[name=effectiveDate]"));
  await app.keys(whole.slice(0, 5));
  await until("return byText('button', 'Create Amendment').disabled && $('.waiting-for').textContent.includes('effective date');", "Create waiting for the date");
  for (const size of SIZES) {
    await sized(size);
    await shot("amendment-waits", size);
  }
  await app.keys(whole.slice(5));
  await until("return !byText('button', 'Create Amendment').disabled;", "Create enabled");
  await app.clickButton("Create Amendment");
  await title("Edit Amendment");
  const [amendment] = JSON.parse(await bridge("get_amendments", { trustId }));
  assert.equal(amendment.effective_date, "2026-02-03");
});

test("a backup's and an import's notices take their kind: a warning stays until closed, a success goes after its time", async () => {
  await unlockedWithTrust();
  await sized([800, 600]);
  writeFileSync(missingFile, "PDF");
  await bridge("create_entity", { entityType: "document", trustId, name: "Deed", data: { type: "will", file_path: missingFile } });
  unlinkSync(missingFile);
  await go("/settings");
  await title("Settings");
  await page("byText('button', 'Export Data (JSON)').scrollIntoView({ block: 'center' }); return true;");
  await app.clickButton("Export Data (JSON)");
  await app.waitText("[data-testid=export-notice]", /^Backup saved\. These documents are in it without their files: 'Deed'/);
  assert.ok(existsSync(backupPath));
  assert.deepEqual(await page("const b = $('[data-testid=export-notice-box]'); return [b.dataset.kind, b.getAttribute('role')];"), ["warning", "alert"]);
  await app.clickButton("Import Data (JSON)");
  await app.waitText("[data-testid=import-notice]", /^Imported 1 trust\(s\) successfully\. Errors: Document 'Deed' of trust 'Steady Family Trust' was imported without its file/);
  const warned = Date.now();
  assert.equal(await page("return $('[data-testid=import-notice-box]').dataset.kind;"), "warning");
  await shot("notice-warning", [800, 600]);
  await sized([1280, 800]);
  await shot("notice-warning", [1280, 800]);

  // A plain backup and its import, each gone after its own time, while the warnings stay.
  await page("click('[data-testid=export-notice-box] button'); return true;");
  const [deed] = (await bridge("get_entities", { trustId })).documents;
  await bridge("delete_entity", { entityType: "document", id: deed.id, trustId });
  await app.clickButton("Export Data (JSON)");
  await app.waitText("[data-testid=export-notice]", "Backup saved successfully!");
  const saved = Date.now();
  assert.equal(await page("return $('[data-testid=export-notice-box]').dataset.kind;"), "success");
  await until("return !$('[data-testid=export-notice]');", "the success gone by itself", [], 15000);
  assert.ok(Date.now() - saved >= 2900, `the success went after ${Date.now() - saved} ms`);
  assert.ok(Date.now() - warned > 3000);
  assert.equal(await page("return $('[data-testid=import-notice-box]')?.dataset.kind;"), "warning", "the import's warning stays");
  await page("click('[data-testid=import-notice-box] button'); return true;");
  await app.clickButton("Import Data (JSON)");
  // The plain backup holds the trust and the copy the first import made.
  await app.waitText("[data-testid=import-notice]", "Imported 2 trust(s) successfully.");
  const imported = Date.now();
  assert.equal(await page("return $('[data-testid=import-notice-box]').dataset.kind;"), "success");
  await shot("notice-success", [1280, 800]);
  await until("return !$('[data-testid=import-notice]');", "the import's success gone by itself", [], 20000);
  const shownFor = Date.now() - imported;
  assert.ok(shownFor >= 4900 && shownFor < 15000, `the import's notice went after ${shownFor} ms`);
});
