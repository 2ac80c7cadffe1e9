// The terms screens in the real window against the real back end: the create-trust wizard, the
// clause editor with its badge editor and its question before hand edits are replaced, the terms
// tab's preview, auto-save and save, the variables panel and the exports. One program start serves every check; they run in order on the trust the
// wizard creates.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { clipboardText, sqlite, startSession, tempDir, waitFor } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";
import { DOM_HELPERS } from "./support/page_helpers.mjs";

const PASSPHRASE = "Correct-Horse-Battery-9";
const ADDRESS = "742 Evergreen Terrace";
const EIN = "12-3456789";
// The identifier typed when the wizard is passed through a second time; the trust keeps it.
const LATER_EIN = "98-7654321";
const TRUST_NAME = "Evergreen Heritage Trust";
const REPLACE_QUESTION = "Changing clauses rebuilds the document and replaces your edits to it. Continue?";
const BACKSPACE = "\uE003";
const DELETE = "\uE017";
const RIGHT = "\uE014";

const out = tempDir("brindlemar-exports-");
// The save dialogs' answers, in the order the export test asks for them.
const EXPORTS = [
  ["pdf", "hidden.pdf"], ["pdf", "revealed.pdf"],
  ["docx", "hidden.docx"], ["docx", "revealed.docx"],
  ["json", "hidden.json"], ["json", "revealed.json"],
  ["certificate", "masked.pdf"], ["certificate", "revealed-cert.pdf"],
].map(([kind, file]) => [kind, path.join(out, file)]);

let app;
let trustId;

// The screen's own helpers, beside the shared ones: typing that answers the field's final value,
// the clause editor, badges and the caret.
const HELPERS = `${DOM_HELPERS}
const typeText = (css, text) => {
  typeInto(css, text);
  return (typeof css === "string" ? $(css) : css).value;
};
const editor = () => $("[data-testid='clause-editor']");
const card = (id) => $("[data-clause='" + id + "']", editor());
const badgeText = (root) => $$(".variable-badge", root).map((b) => b.textContent);
const caret = (node, offset) => {
  const r = document.createRange();
  r.setStart(node, offset);
  r.collapse(true);
  const s = getSelection();
  s.removeAllRanges();
  s.addRange(r);
};
const bodyText = () => document.body.textContent;
// Elements a stored text could have brought into an editor; the editor's own caret aids are images.
const EDITOR_FOREIGN = "script, img:not(.cm-widgetBuffer)";
`;

// From here on every timer the page starts is noted in `__delays` by its delay.
const NOTE_TIMERS = `window.__delays = [];
  if (!window.__noteTimers) {
    const start = window.setTimeout;
    window.setTimeout = function (fn, ms, ...rest) { window.__delays.push(ms ?? 0); return start.call(this, fn, ms, ...rest); };
    window.__noteTimers = true;
  }`;

const { page, until, bridge, go, unlock, firstUnlock } = pageCalls(() => app, HELPERS);
// An action on the page that runs once, though the driver may have to be asked again before it
// can read the answer (support/app.mjs says when it cannot).
const act = (body, args = []) => app.once(`${HELPERS}\n${body}`, args);
const stored = (id) => storedConfig().then((list) => list.find((c) => c.clause_id === id));
const storedConfig = async () => JSON.parse(JSON.parse(await bridge("get_trust_clause_configs", { trustId })).clauses);
const storedTerms = async () => (await bridge("get_trust", { id: trustId })).terms;

async function openTermsTab() {
  await go("/trusts");
  await go(`/trusts/${trustId}`);
  await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
  await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
  await until("return !!$('.terms-document');", "the terms tab");
}

async function openClauseEditor() {
  await page("click('button', '+/- Clauses'); return true;");
  await until("return !!editor() && !bodyText().includes('Loading clauses...') && $$('.clause-card', editor()).length > 0;", "the clause editor");
}

async function waitSynced() {
  await until("return $('.save-status', editor())?.textContent === 'Synced';", "Synced");
}

async function shot(name) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`terms-${name}`);
}

before(async () => {
  app = await startSession({ answers: [null, ...EXPORTS.map(([, p]) => p)] });
  await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
  await firstUnlock(PASSPHRASE, "typeText");
});

after(async () => {
  await app?.end();
});

test("the wizard creates the trust with its parties and tax identifier and ends in the document editor", async () => {
  await go("/trusts/new");
  await until("return $$('.type-tile').length === 8;", "the wizard");
  const next = "return byText('button', 'Next').disabled;";
  assert.equal(await page(next), true);
  await page("typeText(\"[name='trustName']\", 'Evergreen Family Trust'); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); return true;");
  await page("choose(\"[name='effectiveDate']\", '2025-03-07'); return true;");
  assert.equal(await page(next), false);
  // SSN mode shows nine digits in three groups; switching back to EIN empties the field.
  await page("click(\"input[value='ssn']\"); return true;");
  assert.equal(await page("return typeText(\"[name='taxId']\", '123456789');"), "123-45-6789");
  await page("click(\"input[value='ein']\"); return true;");
  assert.equal(await page("return $(\"[name='taxId']\").value;"), "");
  // An unfinished identifier keeps the wizard on step 1 with the format message.
  await page("typeText(\"[name='taxId']\", '1234'); click('button', 'Next'); return true;");
  await until("return bodyText().includes('Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)');", "the tax identifier message");
  assert.equal(await page("return $$('.type-tile').length;"), 8);
  assert.equal(await page("return typeText(\"[name='taxId']\", '123456789');"), EIN);
  assert.equal(await page("return bodyText().includes('Invalid format');"), false);
  await shot("wizard-details");

  await page("click('button', 'Next'); return true;");
  await until("return bodyText().includes('No grantors added') && bodyText().includes('No trust protectors added');", "step 2");
  // Back to step 1 keeps every value.
  await page("click('button', 'Back'); return true;");
  await until("return !!$(\"[name='trustName']\");", "step 1 again");
  assert.deepEqual(await page("return [$(\"[name='trustName']\").value, $(\"[name='governingState']\").value, $(\"[name='effectiveDate']\").dataset.value, $(\"[name='taxId']\").value, !!$(\"[data-type='living'].ring-2\")];"),
    ["Evergreen Family Trust", "CA", "2025-03-07", EIN, true]);
  await page("click('button', 'Next'); return true;");
  await until("return bodyText().includes('No grantors added');", "step 2 again");
  await page(`click('button', '+ Add Grantor'); click('button', '+ Add Trustee');
    click('button', '+ Add Beneficiary'); click('button', '+ Add Beneficiary'); click('button', '+ Add Trust Protector');
    return true;`);
  const rows = "$$(\"[data-section='\" + arguments[0] + \"'] .party-row\")";
  const fill = (section, index, name, value) =>
    page(`const r = ${rows}[arguments[1]]; return typeText($("[name='" + arguments[2] + "']", r), arguments[3]);`, [section, index, name, value]);
  await fill("grantor", 0, "name", "Ann Evergreen");
  assert.equal(await fill("grantor", 0, "email", " Ann@Example.COM "), "ann@example.com");
  assert.equal(await fill("grantor", 0, "phone", "5551234567"), "(555) 123-4567");
  await fill("grantor", 0, "address", ADDRESS);
  await fill("grantor", 0, "city", "Springfield");
  await page(`choose($("select", ${rows}[0]), 'OR'); return true;`, ["grantor"]);
  await fill("trustee", 0, "name", "Tom Trustee");
  await page(`choose($("[name='role']", ${rows}[0]), 'successor'); return true;`, ["trustee"]);
  await fill("beneficiary", 0, "name", "Removed Person");
  await fill("beneficiary", 1, "name", "Bea Beneficiary");
  await fill("beneficiary", 1, "percentage", "60");
  // The first beneficiary row goes; the protector row keeps an empty name and is skipped.
  await page(`$("button[title='Remove']", ${rows}[0]).click(); return true;`, ["beneficiary"]);
  assert.deepEqual(await page(`return ${rows}.map((r) => $("[name='name']", r).value);`, ["beneficiary"]), ["Bea Beneficiary"]);
  await fill("trust_protector", 0, "email", "nobody@example.com");
  await shot("wizard-parties");

  const label = await page("click('button', 'Next'); return $$('button').find((b) => b.textContent === 'Creating...') ? 'Creating...' : 'gone';");
  assert.ok(["Creating...", "gone"].includes(label));
  await until("return bodyText().includes('Customize the clauses that will be included') && !!$('.terms-document');", "step 3", [], 15000);
  assert.equal(await page("return !!$('.export-section');"), false);
  assert.equal(await page("return bodyText().includes('Use \"Save & Complete Trust\" button above to finish.');"), true);

  const trust = (await bridge("get_trusts")).find((t) => t.name === "Evergreen Family Trust");
  assert.ok(trust);
  trustId = trust.id;
  assert.equal(trust.type, "living");
  assert.equal(trust.state, "CA");
  assert.equal(trust.effective_date, "2025-03-07");
  assert.equal(await bridge("get_trust_tax_id", { trustId }), EIN);
  const entities = await bridge("get_entities", { trustId });
  assert.deepEqual(entities.grantors.map((g) => [g.name, g.email, g.phone, g.state]), [["Ann Evergreen", "ann@example.com", "(555) 123-4567", "OR"]]);
  assert.deepEqual(entities.trustees.map((t) => [t.name, t.role]), [["Tom Trustee", "successor"]]);
  assert.deepEqual(entities.beneficiaries.map((b) => [b.name, b.percentage, b.is_primary]), [["Bea Beneficiary", 60, true]]);
  assert.equal(entities.trust_protectors.length, 0);

  // Back to step 1 and on again: the trust the first "Next" created takes the new values, and no
  // second trust or second set of parties is made.
  await page("click('button', 'Back'); return true;");
  await until("return $$(\"[data-section='grantor'] .party-row\").length === 1;", "step 2 from step 3");
  await page("click('button', 'Back'); return true;");
  await until("return !!$(\"[name='trustName']\");", "step 1 from step 2");
  await page(`typeText("[name='trustName']", arguments[0]); click("[data-type='revocable']"); choose("[name='governingState']", 'NV');
    choose("[name='effectiveDate']", '2025-04-01'); typeText("[name='taxId']", '987654321'); return true;`, [TRUST_NAME]);
  await page("click('button', 'Next'); return true;");
  await until("return $$(\"[data-section='grantor'] .party-row\").length === 1;", "step 2 again");
  await fill("grantor", 0, "city", "Shelbyville");
  await page("click('button', 'Next'); return true;");
  await until("return bodyText().includes('Customize the clauses that will be included') && !!$('.terms-document');", "step 3 again", [], 15000);
  const trusts = await bridge("get_trusts");
  assert.equal(trusts.length, 1, "exactly one trust");
  assert.equal(trusts[0].id, trustId);
  assert.deepEqual([trusts[0].name, trusts[0].type, trusts[0].state, trusts[0].effective_date], [TRUST_NAME, "revocable", "NV", "2025-04-01"]);
  assert.equal(await bridge("get_trust_tax_id", { trustId }), LATER_EIN);
  const again = await bridge("get_entities", { trustId });
  assert.deepEqual(again.grantors.map((g) => [g.name, g.city]), [["Ann Evergreen", "Shelbyville"]]);
  assert.deepEqual([again.trustees.length, again.beneficiaries.length, again.trust_protectors.length], [1, 1, 0]);

  // The embedded editor's clause button opens the clause editor for the new trust.
  await openClauseEditor();
  assert.equal(await page("return !!card('trust_declaration');"), true);
  await shot("wizard-clauses");
  assert.equal(await page("return $('[data-testid=clause-editor]').getBoundingClientRect().top;"), 0, "the dimmed layer reaches the window's top");
  await page("click('button', 'Done'); return true;");
  await page("click('button', 'Save & Complete Trust'); return true;");
  await until("return location.pathname === '/trusts';", "the trust list");
});

test("a failed read of the clause configuration is shown and nothing is built or stored over it", async () => {
  await bridge("save_trust_clause_configs", {
    trustId,
    clauses: JSON.stringify([{ clause_id: "trust_declaration", category: "core", is_included: true, custom_text: "Kept wording", order: 1 }]),
  });
  await openTermsTab();
  sqlite(app.dataHome, "ALTER TABLE trust_clause_configs RENAME TO trust_clause_configs_away;");
  try {
    await page("click('button', '+/- Clauses'); return true;");
    await until("return !!$('.clause-load-error', editor());", "the load error");
    const shown = await page("return { text: $('.clause-load-error').textContent, cards: $$('.clause-card', editor()).length };");
    assert.match(shown.text, /^Failed to load clause configuration: .+/);
    assert.equal(shown.cards, 0);
  } finally {
    sqlite(app.dataHome, "ALTER TABLE trust_clause_configs_away RENAME TO trust_clause_configs;");
  }
  await page("click('button', 'Done'); return true;");
  assert.deepEqual((await storedConfig()).map((c) => c.custom_text), ["Kept wording"]);
  // Back to a trust without a configuration, so the next test starts from the defaults; its terms
  // are what that assembles to, as after any store of the page's.
  await bridge("save_trust_clause_configs", { trustId, clauses: "[]" });
  await bridge("update_trust_terms", { trustId, terms: await bridge("generate_terms_command", { trustId }) });
});

test("the clause editor excludes, edits with badges, pastes plain text, sets the vesting age and resets", async () => {
  await openTermsTab();
  await openClauseEditor();
  // Defaults for a living trust: the core clauses but the irrevocability statement; nothing stored.
  const included = await page("return $$('.clause-card', editor()).filter((c) => $(\"input[name='include']\", c).checked).map((c) => c.dataset.clause);");
  assert.deepEqual(included, ["trust_declaration", "grantor_identification", "trust_effective_date", "revocability_statement"]);
  assert.deepEqual(await storedConfig(), []);

  // Excluding a clause stores the list and the regenerated terms.
  await page("$(\"input[name='include']\", card('trust_effective_date')).click(); return true;");
  await until("return bodyText().includes('Syncing...') || $('.save-status', editor())?.textContent === 'Synced';", "Syncing");
  await waitSynced();
  const afterExclude = await storedConfig();
  assert.equal(afterExclude.find((c) => c.clause_id === "trust_effective_date").is_included, false);
  assert.deepEqual(Object.keys(afterExclude[0]), ["clause_id", "category", "is_included", "custom_text", "order"]);
  assert.equal(afterExclude.length, 25);
  assert.equal(await storedTerms(), await bridge("generate_terms_command", { trustId }));
  assert.equal(await page("return card('trust_effective_date').textContent.includes('(not included)');"), true);

  // The grantor clause's wording: badges, protected on Backspace and Delete from inside.
  await page("click('.clause-toggle', undefined, card('grantor_identification')); return true;");
  await until("return !!$('.variable-editor', card('grantor_identification'));", "the clause wording");
  const field = "$('.variable-editor', card('grantor_identification'))";
  const FIELD_CSS = "[data-testid='clause-editor'] [data-clause='grantor_identification'] .variable-editor";
  assert.deepEqual(await page(`return badgeText(${field});`), ["{{GRANTOR_NAME}}", "{{GRANTOR_ADDRESS}}", "{{GRANTOR_CITY}}", "{{GRANTOR_STATE}}", "{{GRANTOR_ZIP}}"]);
  const before = await page(`return ${field}.textContent;`);
  await page(`const f = ${field}; surfaceOf(f).focus(); caret($('.variable-badge', f).firstChild, 5); return true;`);
  await app.keys(BACKSPACE + DELETE);
  assert.equal(await page(`return ${field}.textContent;`), before);
  // Just after the first badge, Backspace takes the whole badge and nothing more.
  await app.caretInEditor(FIELD_CSS, "start");
  await app.keys(RIGHT.repeat(before.indexOf("{{GRANTOR_NAME}}") + 1));
  await app.keys(BACKSPACE);
  await until(`return !${field}.textContent.includes('GRANTOR_NAME');`, "the badge removed");
  const edited = await page(`return ${field}.textContent;`);
  assert.equal(edited, before.replace("{{GRANTOR_NAME}}", ""));
  // Typed text goes in where the caret is.
  await app.keys("Ms. Ann");
  await until(`return ${field}.textContent.startsWith('The Grantor, Ms. Ann,');`, "the typed name");

  // A paste of rich text inserts its plain text only; its placeholder becomes a badge.
  await app.caretInEditor(FIELD_CSS);
  await page(`const f = ${field};
    const data = new DataTransfer();
    data.setData('text/html', '<b>Signed</b> <img src=x onerror="window.__ran = 1"> by {{TRUSTEE_NAME}}');
    data.setData('text/plain', ' Signed by {{TRUSTEE_NAME}}');
    surfaceOf(f).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return true;`);
  await until(`return badgeText(${field}).includes('{{TRUSTEE_NAME}}');`, "the pasted badge");
  assert.equal(await page(`return !!$('b, ' + EDITOR_FOREIGN, ${field}) || window.__ran === 1;`), false);
  const wording = await page(`return ${field}.textContent;`);
  assert.ok(wording.endsWith("Signed by {{TRUSTEE_NAME}}"), wording);

  // One store 3 s after the last change, then the terms follow.
  await waitFor(async () => (await stored("grantor_identification")).custom_text === wording, { what: "the stored wording", timeout: 8000 });
  assert.ok((await storedTerms()).includes("Ms. Ann,"));
  await until("return $('.terms-view')?.textContent.includes('Ms. Ann,');", "the tab's text updated");

  // "Reset to Default" brings the template's wording back.
  await page("click('button', 'Reset to Default', card('grantor_identification')); return true;");
  await until(`return ${field}.textContent === arguments[0];`, "the template text", [before]);
  await waitFor(async () => (await stored("grantor_identification")).custom_text === null, { what: "the wording reset" });
  await page(`click('button', '▶ Variables', card('grantor_identification')); return true;`);
  assert.equal(await page("return $('.clause-variables', card('grantor_identification')).textContent.includes('{{GRANTOR_ZIP}} ZIP code of the first grantor');"), true);

  // The vesting age rewrites its clause from the template.
  await page("click(\"[data-tab='distribution']\"); return true;");
  await until("return !!card('age_based_vesting');", "the distribution tab");
  await page("$(\"input[name='include']\", card('age_based_vesting')).click(); return true;");
  await waitFor(async () => (await stored("age_based_vesting")).is_included, { what: "the vesting clause included" });
  await page("click('.clause-toggle', undefined, card('age_based_vesting')); return true;");
  await until("return !!$(\"input[name='vesting_age']\", card('age_based_vesting'));", "the vesting age field");
  assert.equal(await page("return $(\"input[name='vesting_age']\").value;"), "25");
  await page("const e = $(\"input[name='vesting_age']\"); setNative(e, '30'); e.dispatchEvent(new Event('input', { bubbles: true })); return true;");
  await waitFor(async () => ((await storedConfig()).find((c) => c.clause_id === "age_based_vesting").custom_text ?? "").includes("age of 30,"),
    { what: "the stored vesting age", timeout: 8000 });
  const vesting = (await storedConfig()).find((c) => c.clause_id === "age_based_vesting").custom_text;
  assert.ok(!vesting.includes("{{VESTING_AGE}}") && vesting.includes("Prior to reaching age 30,"));
  await waitFor(async () => (await storedTerms()).includes("Upon reaching the age of 30,"), { what: "the terms with the age" });
  await shot("clause-editor");
  assert.deepEqual(await page("const r = $('[data-testid=clause-editor]').getBoundingClientRect(); return [r.top, r.left, r.bottom, r.right];"),
    [0, 0, 800, 1200], "the dimmed layer covers the whole window");
  await page("click('button', 'Done'); return true;");
});

test("an amendment clause switched on appears in the terms", async () => {
  const amendment = await bridge("create_amendment", { trustId, name: "First Amendment" });
  await bridge("add_amendment_clause", {
    amendmentId: amendment.id, clauseId: "pets_clause", action: "add", newText: "AMENDED WORDING ABOUT PETS", isIncludedInTerms: false,
  });
  await openTermsTab();
  await openClauseEditor();
  await page("click(\"[data-tab='amendment']\"); return true;");
  await until("return !!$('.amendment-clause-card', editor());", "the amendment clause card");
  assert.equal(await page("return $('.amendment-clause-card').textContent.includes('(not included)');"), true);
  await page("$(\"input[name='include']\", $('.amendment-clause-card')).click(); return true;");
  await until("return $('.amendment-clause-card').textContent.includes('AMENDED WORDING ABOUT PETS');", "the clause text");
  await waitFor(async () => (await storedTerms()).includes("AMENDED WORDING ABOUT PETS"), { what: "the stored terms" });
  await until("return $('.terms-view')?.textContent.includes('AMENDED WORDING ABOUT PETS');", "the tab's text");
  await page("click('button', 'Done'); return true;");
});

test("stored wording with markup shows as text in the badge editors and never runs", async () => {
  const hostile = 'Wording <script>window.__ran = 1</script> <img src=x onerror="window.__ran = 2"> & {{TRUST_NAME}}';
  const config = await storedConfig();
  config.find((c) => c.clause_id === "trust_declaration").custom_text = hostile;
  await bridge("save_trust_clause_configs", { trustId, clauses: JSON.stringify(config) });
  await openTermsTab();
  await openClauseEditor();
  await page("click(\"[data-tab='core']\"); click('.clause-toggle', undefined, card('trust_declaration')); return true;");
  await until("return !!$('.variable-editor', card('trust_declaration'));", "the clause wording");
  const shown = await page("const f = $('.variable-editor', card('trust_declaration')); return { text: f.textContent, elements: $$(EDITOR_FOREIGN, f).length, ran: window.__ran ?? null };");
  assert.deepEqual(shown, { text: hostile, elements: 0, ran: null });
  await page("click('button', 'Done'); return true;");

  await bridge("update_trust_terms", { trustId, terms: hostile });
  await openTermsTab();
  await until("return $('.terms-view')?.textContent === arguments[0];", "the stored terms", [hostile]);
  await page("click('button', 'Edit Document'); return true;");
  await until("return !!$('.terms-editor');", "the terms editor");
  assert.deepEqual(await page("const f = $('.terms-editor'); return [f.textContent, $$(EDITOR_FOREIGN, f).length, window.__ran ?? null];"), [hostile, 0, null]);
  await page("click('button', 'Cancel'); return true;");
});

test("the terms tab previews filled terms and auto-saves an edit", async () => {
  await bridge("update_trust_terms", { trustId, terms: "Opening words {{TRUST_NAME}}." });
  await openTermsTab();
  await until("return $('.terms-view')?.textContent === 'Opening words {{TRUST_NAME}}.';", "the stored terms");
  await page("click('button', 'Edit Document'); return true;");
  await page("click('button', 'Preview'); return true;");
  await until("return $('.terms-preview')?.textContent.includes(arguments[0]);", "the preview", [TRUST_NAME]);
  assert.equal(await page("return $('.terms-preview').textContent.includes('{{');"), false);
  assert.equal(await page("return byText('button', 'Save').disabled;"), true);
  await page("click('button', 'Edit'); return true;");
  await until("return $('.terms-editor')?.textContent === 'Opening words {{TRUST_NAME}}.';", "the editor");
  assert.deepEqual(await page("return badgeText($('.terms-editor'));"), ["{{TRUST_NAME}}"]);

  await app.caretInEditor(".terms-editor");
  await page(`${NOTE_TIMERS} return true;`);
  await app.keys(" Added by hand");
  await until("return $('.save-status')?.textContent === 'Saved';", "Saved", [], 8000);
  // The auto-save's timer as the page notes it (the test with auto-save off looks for it).
  assert.ok(await page("return window.__delays.includes(3000);"));
  // On a busy machine the keys may come more than the delay apart, and a first save then holds
  // only the keys before the pause; the last one's save follows.
  await waitFor(async () => (await storedTerms()) === "Opening words {{TRUST_NAME}}. Added by hand",
    { what: "the whole edit stored", timeout: 8000 });
  await shot("terms-tab");
  await page("click('button', 'Cancel'); return true;");
});

test("with auto-save off an edit is stored only by Save", async () => {
  await page("localStorage.setItem('brindlemar-settings', JSON.stringify({ state: { darkMode: false, autoSave: false }, version: 0 })); return true;");
  await app.navigate("app://localhost/");
  await unlock(PASSPHRASE, "typeText");
  await openTermsTab();
  await page("click('button', 'Edit Document'); return true;");
  await until("return !!$('.terms-editor');", "the terms editor");
  // Every timer the page starts from here on is noted by its delay: an auto-save is one of three
  // seconds started by a keystroke (the inactivity lock's minutes are restarted by them too).
  await app.caretInEditor(".terms-editor");
  await page(`${NOTE_TIMERS} return true;`);
  await app.keys(" and more");
  await until("return $('.terms-editor').textContent.endsWith(' and more');", "the typed words");
  assert.deepEqual(await page("return window.__delays.filter((ms) => ms === 3000);"), [], "no auto-save was started");
  assert.equal(await storedTerms(), "Opening words {{TRUST_NAME}}. Added by hand");
  assert.equal(await page("return !!$('.save-status');"), false);
  await page("click('button', 'Save'); return true;");
  await until("return bodyText().includes('Terms saved successfully!');", "the saved message");
  assert.equal(await storedTerms(), "Opening words {{TRUST_NAME}}. Added by hand and more");
  await page("localStorage.removeItem('brindlemar-settings'); click('button', 'OK'); return true;");
});

test("a clause change asks before it replaces hand edits of the terms; Cancel keeps them, Replace Edits rebuilds", async () => {
  // The terms were edited by hand in the tests before: they are not what the clauses assemble to.
  const edited = await storedTerms();
  assert.notEqual(edited, await bridge("generate_terms_command", { trustId }));
  await openTermsTab();
  await openClauseEditor();
  await page("click(\"[data-tab='core']\"); return true;");
  const include = "return $(\"input[name='include']\", card('trust_effective_date')).checked;";
  const before = await page(include);
  const question = "return byText('[role=alertdialog] p', arguments[0]) !== undefined;";
  // A click as the user makes it, so the box has the focus before the question opens.
  await app.click(await app.find("[data-testid='clause-editor'] [data-clause='trust_effective_date'] input[name='include']"));
  await until(question, "the question", [REPLACE_QUESTION]);
  // The question has the focus, on its safe answer.
  assert.equal(await page("return document.activeElement.textContent;"), "Cancel");
  await shot("replace-edits-question");

  await page("click('[role=alertdialog] button', 'Cancel'); return true;");
  await until(`return !(() => { ${question} })();`, "the question gone", [REPLACE_QUESTION]);
  assert.equal(await page(include), before);
  assert.equal((await stored("trust_effective_date")).is_included, before);
  assert.equal(await storedTerms(), edited, "the edited terms byte for byte");
  assert.equal(await page("return document.activeElement === $(\"input[name='include']\", card('trust_effective_date'));"), true,
    "the focus is back where it was");

  await page("$(\"input[name='include']\", card('trust_effective_date')).click(); return true;");
  await until(question, "the question again", [REPLACE_QUESTION]);
  await page("click('[role=alertdialog] button', 'Replace Edits'); return true;");
  await waitSynced();
  assert.equal((await stored("trust_effective_date")).is_included, !before);
  const rebuilt = await storedTerms();
  assert.equal(rebuilt, await bridge("generate_terms_command", { trustId }));
  await until("return $('.terms-view')?.textContent === arguments[0];", "the tab showing the rebuilt terms", [rebuilt]);

  // Without hand edits nothing is asked: the change is stored at once.
  await page("$(\"input[name='include']\", card('trust_effective_date')).click(); return true;");
  await waitFor(async () => (await stored("trust_effective_date")).is_included === before, { what: "the change stored" });
  await waitSynced();
  assert.equal(await page(question, [REPLACE_QUESTION]), false);

  await page("click('button', 'Done'); return true;");

  // Edits typed but not stored yet (auto-save off) count as hand edits too.
  await page("localStorage.setItem('brindlemar-settings', JSON.stringify({ state: { darkMode: false, autoSave: false }, version: 0 })); return true;");
  await app.navigate("app://localhost/");
  await unlock(PASSPHRASE, "typeText");
  await openTermsTab();
  assert.equal(await storedTerms(), await bridge("generate_terms_command", { trustId }));
  await page("click('button', 'Edit Document'); return true;");
  await until("return !!$('.terms-editor');", "the terms editor");
  await app.caretInEditor(".terms-editor");
  await app.keys(" Not saved yet");
  await until("return $('.terms-editor').textContent.endsWith(' Not saved yet');", "the typed words");
  await openClauseEditor();
  await page("click(\"[data-tab='core']\"); $(\"input[name='include']\", card('trust_effective_date')).click(); return true;");
  await until(question, "the question for edits not stored", [REPLACE_QUESTION]);
  await page("click('[role=alertdialog] button', 'Cancel'); click('button', 'Done'); return true;");
  assert.ok((await page("return $('.terms-editor').textContent;")).endsWith(" Not saved yet"), "the typed words are kept");
  await page("localStorage.removeItem('brindlemar-settings'); click('button', 'Cancel'); return true;");
  await openTermsTab();
  await openClauseEditor();

  // A wording change is asked about when its delayed store comes; refused, the wording goes back.
  await bridge("update_trust_terms", { trustId, terms: "Hand-written terms" });
  await page("click('.clause-toggle', undefined, card('trust_declaration')); return true;");
  await until("return !!$('.variable-editor', card('trust_declaration'));", "the clause wording");
  const wording = "$('.variable-editor', card('trust_declaration'))";
  const storedWording = await page(`return ${wording}.textContent;`);
  const storedCustom = (await stored("trust_declaration")).custom_text;
  // The caret at the very end (the wording ends in a badge).
  await app.caretInEditor("[data-testid='clause-editor'] [data-clause='trust_declaration'] .variable-editor");
  await app.keys(" More");
  await until(`return ${wording}.textContent.endsWith(' More');`, "the typed words");
  await until(question, "the question for the wording", [REPLACE_QUESTION], 8000);
  await page("click('[role=alertdialog] button', 'Cancel'); return true;");
  await until(`return ${wording}.textContent === arguments[0];`, "the stored wording shown again", [storedWording]);
  assert.equal(await storedTerms(), "Hand-written terms");
  assert.equal((await stored("trust_declaration")).custom_text, storedCustom);
  await page("click('button', 'Done'); return true;");
});

test("the variables panel lists 46 variables by group, searches and copies", async () => {
  await page("click('button', '{ } Variables'); return true;");
  await until("return !!$(\"[data-testid='variables-panel']\");", "the panel");
  await shot("variables-panel");
  const panel = "$(\"[data-testid='variables-panel']\")";
  assert.equal(await page(`return $$('button[data-var]', ${panel}).length;`), 46);
  assert.deepEqual(await page(`return $$('section h4', ${panel}).map((h) => h.textContent);`),
    ["Beneficiary", "Grantor", "Trustee", "Trust", "Distribution", "Administrative", "Special"]);
  assert.equal(await page(`return $("button[data-var='TOTAL_ASSET_VALUE']", ${panel}).textContent;`),
    "{{TOTAL_ASSET_VALUE}}6 clausesTotal value of all trust assets in dollars");
  await page(`return typeText($("input", ${panel}), 'primary');`);
  assert.deepEqual(await page(`return $$('section', ${panel}).map((s) => s.dataset.group);`), ["beneficiary", "trustee"]);
  await page(`return typeText($("input", ${panel}), 'zzz');`);
  assert.equal(await page(`return ${panel}.textContent.includes('No variables match your search.') && $$('section', ${panel}).length === 0;`), true);
  await page(`return typeText($("input", ${panel}), '');`);
  // A click as the user makes it, so the clipboard write counts as the user's.
  const button = await app.find("[data-testid='variables-panel'] button[data-var='TRUST_NAME']");
  await app.click(button);
  await waitFor(() => clipboardText() === "{{TRUST_NAME}}", { what: "the clipboard" });
  assert.equal(await page(`return !!${panel};`), true);
  await page(`click('button', 'Close', ${panel}); return true;`);
});

const pdfText = (file) => execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
const docxText = (file) => execFileSync("unzip", ["-p", file, "word/document.xml"], { encoding: "utf8" });

test("the exports ask for the reveal choice and write the files they propose", async () => {
  await openTermsTab();
  // Terms that show the grantor's address, a personal value.
  await bridge("update_trust_terms", { trustId, terms: "" });
  const exportWith = async (kind, choice) => {
    await act("click(\"[data-export='\" + arguments[0] + \"']\"); return true;", [kind]);
    await until("return !!$(\"[data-testid='export-choice']\");", "the choice dialog");
    await act("click('button', arguments[0]); return true;", [choice]);
  };
  const done = async (message) => {
    await until("return bodyText().includes(arguments[0]);", message, [message], 20000);
    await act("click('button', 'OK'); return true;");
    await until("return !$$('button[data-export]').some((b) => b.disabled);", "the buttons enabled");
  };

  // The first PDF is cancelled in its save dialog: nothing is written and nothing is shown.
  await exportWith("pdf", "Keep Hidden (****)");
  await waitFor(() => app.record().some((r) => r.command === "plugin:dialog|save"), { what: "the cancelled save dialog" });
  await until("return !$$('button[data-export]').some((b) => b.disabled);", "the cancelled export");
  await app.settled();
  await until("return !bodyText().includes('Export Complete');", "no export reported");
  // A click on the backdrop closes the question without exporting.
  await act("click(\"[data-export='json']\"); return true;");
  await until("return !!$(\"[data-testid='export-choice']\");", "the choice dialog");
  await shot("export-choice");
  await act("$(\"[data-testid='export-choice']\").click(); return true;");
  await until("return !$(\"[data-testid='export-choice']\");", "the question closed by its backdrop");

  await act("click(\"input[name='includeAssets']\"); return true;");
  const choices = { pdf: ["Keep Hidden (****)", "Reveal All"], docx: ["Keep Hidden (****)", "Reveal All"], json: ["Keep Hidden (****)", "Reveal All"] };
  const success = { pdf: "PDF exported successfully.", docx: "DOCX exported successfully.", json: "JSON exported successfully." };
  for (const kind of ["pdf", "docx", "json"]) {
    for (const choice of choices[kind]) {
      await exportWith(kind, choice);
      await done(success[kind]);
    }
  }
  // The certificate's powers in the order they were checked.
  await act("click(\"input[name='power_tax_matters']\"); click(\"input[name='power_borrow_money']\"); return true;");
  await exportWith("certificate", "Keep Masked (****)");
  await done("Certificate exported successfully.");
  await exportWith("certificate", "Reveal Tax ID");
  await done("Certificate exported successfully.");

  const saves = app.record().filter((r) => r.command === "plugin:dialog|save").map((r) => r.options);
  assert.equal(saves.length, 9);
  const expected = [
    ["Save Trust Terms PDF", "trust_terms_", "pdf", "PDF Documents"],
    ["Save Trust Terms PDF", "trust_terms_", "pdf", "PDF Documents"],
    ["Save Trust Terms PDF", "trust_terms_", "pdf", "PDF Documents"],
    ["Save Trust Terms DOCX", "trust_terms_", "docx", "Word Documents"],
    ["Save Trust Terms DOCX", "trust_terms_", "docx", "Word Documents"],
    ["Save Trust Terms JSON", "trust_terms_", "json", "JSON Files"],
    ["Save Trust Terms JSON", "trust_terms_", "json", "JSON Files"],
    ["Save Certificate PDF", "trust_certificate_", "pdf", "PDF Documents"],
    ["Save Certificate PDF", "trust_certificate_", "pdf", "PDF Documents"],
  ];
  const today = new Date().toISOString().slice(0, 10);
  saves.forEach((o, i) => {
    const [title, prefix, ext, filter] = expected[i];
    assert.equal(o.title, title);
    assert.match(o.defaultPath, new RegExp(`^${prefix}${today}T\\d{2}-\\d{2}-\\d{2}\\.${ext}$`));
    assert.deepEqual(o.filters, [{ name: filter, extensions: [ext] }]);
  });

  const file = Object.fromEntries(EXPORTS.map(([, p]) => [path.basename(p), p]));
  for (const p of Object.values(file)) assert.ok(existsSync(p), p);
  assert.ok(!pdfText(file["hidden.pdf"]).includes(ADDRESS));
  assert.ok(pdfText(file["revealed.pdf"]).includes(ADDRESS));
  assert.ok(!docxText(file["hidden.docx"]).includes(ADDRESS));
  assert.ok(docxText(file["revealed.docx"]).includes(ADDRESS));
  assert.ok(!readFileSync(file["hidden.json"], "utf8").includes(ADDRESS));
  assert.ok(readFileSync(file["revealed.json"], "utf8").includes(ADDRESS));
  const masked = pdfText(file["masked.pdf"]);
  const revealed = pdfText(file["revealed-cert.pdf"]);
  assert.ok(!masked.includes(LATER_EIN) && revealed.includes(LATER_EIN));
  const flat = revealed.replace(/\s+/g, " ");
  const order = ["Buy, sell", "Open, maintain", "Handle tax matters", "Borrow money"].map((w) => flat.indexOf(w));
  assert.ok(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])), `powers in order: ${order}`);
  await shot("exports");
});
