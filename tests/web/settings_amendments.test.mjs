// The settings, amendment and grantor-history screens in the real window against the real back
// end. One program start serves the checks, which run in order on the data they build up; a
// second start at the end checks what must survive a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { startSession, tempDir, waitFor } from "./support/app.mjs";
import { assertDropDownsReadable } from "./support/page_helpers.mjs";

const PASSPHRASE = "Correct-Horse-Battery-9";
const NEW_PASSPHRASE = "Second Staple 42";
const HOSTILE = "<img src=x onerror=alert(1)>";
const GRANTOR_EMAIL = "ada@example.com";

const files = tempDir("brindlemar-settings-files-");
const backupPath = path.join(files, "backup.json");
const plainPath = path.join(files, "plain.json");
// The file dialogs' answers, in the order the checks open them: a cancelled export, the export,
// the import of that file, the unencrypted export.
const answers = [null, backupPath, backupPath, plainPath];

let app;
let trustId;

const page = (body, args = []) => app.execute(body, args);
const until = (body, what, args = []) => waitFor(() => page(body, args), { what, timeout: 10000 });
const bridge = (cmd, args = {}) => app.command(cmd, args);

async function go(route) {
  // A route change inside the page, as the sidebar's and the screens' links do it.
  await page("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); return true;", [route]);
}

// Sets a drop-down as the user's choice does: the value, then its change event.
const choose = (css, value) =>
  page(`const e = document.querySelector(arguments[0]);
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(e, arguments[1]);
        e.dispatchEvent(new Event("change", { bubbles: true }));
        return e.value;`, [css, value]);

// Sets a text field's whole value at once, as a paste does (the driver's keys have no line break).
const setValue = (css, value) =>
  page(`const e = document.querySelector(arguments[0]);
        Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), "value").set.call(e, arguments[1]);
        e.dispatchEvent(new Event("input", { bubbles: true }));
        return true;`, [css, value]);

const switchState = (label) =>
  page("const e = document.querySelector(`[role=switch][aria-label='${arguments[0]}']`); return e ? e.getAttribute('aria-checked') : null;", [label]);

const buttonDisabled = (label) =>
  page("const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]); return b ? b.disabled : null;", [label]);

const bodyHas = (text) => page("return document.body.textContent.includes(arguments[0]);", [text]);

async function shot(name) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`settings-${name}`);
}

async function unlockWith(passphrase) {
  await until("return !!document.querySelector(\"input[type='password']\");", "the lock screen");
  await app.type("input[type='password']", passphrase);
  await app.clickButton("Unlock");
}

before(async () => {
  app = await startSession({ answers });
  await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
  // A passphrase set behind the page's back; the reloaded page then opens on the lock screen.
  await bridge("set_passphrase", { passphrase: PASSPHRASE });
  await app.navigate("app://localhost/");
  await unlockWith(PASSPHRASE);
  await app.waitText("[data-testid=page-title]", "Dashboard");
  const trust = await bridge("create_trust", { name: "Lovelace Family Trust", trustType: "living", state: "CA" });
  trustId = trust.id;
});

after(async () => {
  await app?.end();
});

test("preferences and the app lock: auto-save, the lock switch and the timeout choices", async () => {
  await go("/settings");
  await app.waitText("[data-testid=page-title]", "Settings");
  const headings = await page("return [...document.querySelectorAll('section h3')].map((h) => h.textContent);");
  assert.deepEqual(headings, ["App Preferences", "Security", "Data Management", "Audit Log"]);
  await shot("page");
  await app.click(await app.find("[data-testid=dark-mode-toggle]"));
  await until("return !!document.querySelector('.dark');", "the dark theme");
  await shot("page-dark");
  await assertDropDownsReadable(app, "the settings page");
  await app.click(await app.find("[data-testid=dark-mode-toggle]"));
  await until("return !document.querySelector('.dark');", "the light theme");

  assert.equal(await switchState("Auto-save"), "true");
  await app.click(await app.find("[role=switch][aria-label='Auto-save']"));
  await waitFor(async () => (await switchState("Auto-save")) === "false", { what: "auto-save off" });
  const stored = JSON.parse(await page("return localStorage.getItem('brindlemar-settings');"));
  assert.deepEqual(stored, { state: { darkMode: false, autoSave: false }, version: 0 });

  const options = await page("return [...document.querySelectorAll('select[aria-label=\"Auto-lock Timeout\"] option')].map((o) => [o.value, o.textContent]);");
  assert.deepEqual(options, [["0", "Disabled"], ["5", "5 minutes"], ["10", "10 minutes"], ["15", "15 minutes"]]);
  await choose("select[aria-label='Auto-lock Timeout']", "10");
  await waitFor(async () => (await bridge("get_inactivity_timeout")) === 10, { what: "the timeout stored" });
  await choose("select[aria-label='Auto-lock Timeout']", "0");
  await waitFor(async () => (await bridge("get_inactivity_timeout")) === 0, { what: "no inactivity lock stored" });

  // Off: the list is disabled and still shows the stored choice; on again: enabled.
  await app.click(await app.find("[role=switch][aria-label='App Lock']"));
  await waitFor(async () => (await switchState("App Lock")) === "false", { what: "the app lock off" });
  assert.equal(await bridge("get_app_lock_enabled"), false);
  assert.deepEqual(await page("const s = document.querySelector('select[aria-label=\"Auto-lock Timeout\"]'); return [s.disabled, s.selectedOptions[0].textContent];"),
    [true, "Disabled"]);
  await app.click(await app.find("[role=switch][aria-label='App Lock']"));
  await waitFor(async () => (await switchState("App Lock")) === "true", { what: "the app lock on" });
  assert.equal(await bridge("get_app_lock_enabled"), true);
  assert.equal(await page("return document.querySelector('select[aria-label=\"Auto-lock Timeout\"]').disabled;"), false);
  await choose("select[aria-label='Auto-lock Timeout']", "15");
  await waitFor(async () => (await bridge("get_inactivity_timeout")) === 15, { what: "15 minutes stored" });
});

test("changing the passphrase: each message, then locking and unlocking with the new one", async () => {
  await app.clickButton("Change Passphrase");
  await until("return !!document.querySelector('[data-testid=passphrase-form]');", "the passphrase form");
  assert.equal(await buttonDisabled("Update Passphrase"), true);

  const fill = async (current, next, confirmation) => {
    await app.type("input[aria-label='Current Passphrase']", current);
    await app.type("input[aria-label='New Passphrase']", next);
    await app.type("input[aria-label='Confirm New Passphrase']", confirmation);
  };
  const errorShown = () => app.text("[data-testid=passphrase-error]");

  // The mismatch comes first even when the new passphrase breaks the rule too.
  await fill(PASSPHRASE, "short", "other");
  await app.clickButton("Update Passphrase");
  await app.waitText("[data-testid=passphrase-error]", "New passphrases do not match");
  await fill(PASSPHRASE, "lettersonly", "lettersonly");
  await app.clickButton("Update Passphrase");
  await app.waitText("[data-testid=passphrase-error]", "New passphrase must be at least 8 characters with a number and symbol");
  // A wrong current passphrase: the back end's text, the typed values kept.
  await fill("Wrong-Passphrase-1", NEW_PASSPHRASE, NEW_PASSPHRASE);
  await app.clickButton("Update Passphrase");
  await app.waitText("[data-testid=passphrase-error]", "Current passphrase is incorrect");
  assert.equal(await page("return document.querySelector(\"input[aria-label='New Passphrase']\").value;"), NEW_PASSPHRASE);
  await shot("passphrase-error");

  // A space counts as the symbol.
  await fill(PASSPHRASE, NEW_PASSPHRASE, NEW_PASSPHRASE);
  await app.clickButton("Update Passphrase");
  await app.waitText("[data-testid=passphrase-success]", "Passphrase changed successfully");
  assert.equal(await errorShown(), null);
  assert.deepEqual(await page("return [...document.querySelectorAll('[data-testid=passphrase-form] input')].map((i) => i.value);"), ["", "", ""]);
  await until("return !document.querySelector('[data-testid=passphrase-form]');", "the form to close after its message");
  assert.equal(await bodyHas("Change Passphrase"), true);

  // The header's lock, then the new passphrase opens the application on the same screen.
  await app.click(await app.find("[data-testid=lock-button]"));
  await app.waitView("lock");
  await unlockWith(NEW_PASSPHRASE);
  await app.waitText("[data-testid=page-title]", "Settings");
});

test("backups: a cancelled dialog says nothing; export, delete, import brings the trust back; the unencrypted backup asks first", async () => {
  await bridge("create_entity", {
    entityType: "grantor", trustId, name: "Ada Lovelace",
    data: { name: "Ada Lovelace", email: GRANTOR_EMAIL, phone: "(555) 123-4567", city: "London" },
  });
  await app.clickButton("Export Data (JSON)");
  await waitFor(() => app.record().length === 1, { what: "the cancelled save dialog" });
  await app.settled();
  assert.equal(await app.text("[data-testid=export-notice]"), null);

  await app.clickButton("Export Data (JSON)");
  await app.waitText("[data-testid=export-notice]", "Backup saved successfully!");
  assert.ok(existsSync(backupPath));
  const saveOptions = app.record()[1].options;
  assert.equal(saveOptions.title, "Save Backup");
  assert.match(saveOptions.defaultPath, /^brindlemar-backup-\d{4}-\d{2}-\d{2}\.json$/);
  assert.deepEqual(saveOptions.filters, [{ name: "JSON Files", extensions: ["json"] }]);

  await bridge("delete_trust", { id: trustId });
  assert.deepEqual(await bridge("get_trusts"), []);
  await app.clickButton("Import Data (JSON)");
  await app.waitText("[data-testid=import-notice]", "Imported 1 trust(s) successfully.");
  assert.equal(app.record()[2].options.title, "Select Backup File");
  const trusts = await bridge("get_trusts");
  assert.deepEqual(trusts.map((t) => t.name), ["Lovelace Family Trust"]);
  trustId = trusts[0].id;
  await shot("backup-notices");
  await go("/trusts");
  await until("return document.body.textContent.includes('Lovelace Family Trust');", "the imported trust in the list");
  await go("/settings");
  await app.waitText("[data-testid=page-title]", "Settings");

  // The warning first: Cancel writes nothing, Continue Export writes readable values.
  await app.clickButton("Export Unencrypted Backup (sensitive data readable)");
  await until("return document.body.textContent.includes('Handle it securely and delete after use.');", "the warning");
  await shot("unencrypted-dialog");
  await app.clickButton("Cancel");
  await until("return !document.querySelector('[data-testid=unencrypted-overlay]');", "the warning to close");
  await app.settled();
  assert.equal(app.record().length, 3);
  await app.clickButton("Export Unencrypted Backup (sensitive data readable)");
  await app.clickButton("Continue Export");
  await app.waitText("[data-testid=unencrypted-status]", "Unencrypted backup saved successfully!");
  assert.equal(app.record()[3].options.title, "Save Unencrypted Backup");
  const plain = readFileSync(plainPath, "utf8");
  assert.ok(plain.includes(GRANTOR_EMAIL), "the unencrypted backup holds the e-mail address as typed");
  assert.ok(!readFileSync(backupPath, "utf8").includes(GRANTOR_EMAIL), "the full backup keeps it encrypted");
});

test("amendments: create, clauses, signatures, status, the terms badge, promotion and deletion", async () => {
  // The trust page's "Amendments" card leads to the list.
  await go(`/trusts/${trustId}`);
  await until("const b = [...document.querySelectorAll('.tab-bar button')].find((b) => b.textContent.includes('Amendments')); if (b) b.click(); return !!b;",
    "the trust page's amendments card");
  await app.waitText("[data-testid=page-title]", "Amendments");
  await until("return document.body.textContent.includes('No amendments yet. Create your first amendment.');", "the empty list");
  await app.clickButton("New Amendment").catch(async () => {
    await app.click(await app.find(`a[href='/trust/${trustId}/amendments/new']`));
  });
  await app.waitText("[data-testid=page-title]", "New Amendment");
  await app.type("input[name=name]", "   ");
  assert.equal(await buttonDisabled("Create Amendment"), true);
  await app.type("input[name=name]", HOSTILE);
  await app.type("textarea[name=description]", "Changes the successor trustee.");
  await shot("new-amendment");
  await app.clickButton("Create Amendment");
  await app.waitText("[data-testid=page-title]", "Edit Amendment");
  await app.waitText(".amendment-title", HOSTILE);
  assert.equal(await page("return document.querySelectorAll('img').length;"), 0);
  const [amendment] = JSON.parse(await bridge("get_amendments", { trustId }));
  assert.equal(amendment.description, "Changes the successor trustee.");
  assert.equal(amendment.effective_date, null);
  assert.equal(await app.text(".effective-date"), "Not set");
  assert.equal(await page("return document.querySelector('select[name=status]').value;"), "draft");
  await app.waitText(".clauses-header", "Amendment Clauses (0)▼");

  // A clause of spaces sends nothing; one with a line break keeps it.
  await app.type("textarea[name=clauseText]", "   ");
  await app.clickButton("Add Clause");
  await app.settled();
  assert.equal(await app.text(".clauses-header"), "Amendment Clauses (0)▼");
  assert.deepEqual(JSON.parse(await bridge("get_amendment_detail", { amendmentId: amendment.id })).clauses, []);
  await setValue("textarea[name=clauseText]", "Article 4 is replaced.\nThe successor trustee is Byron.");
  await app.clickButton("Add Clause");
  await app.waitText(".clauses-header", "Amendment Clauses (1)▼");
  assert.equal(await app.text(".clause-text"), "Article 4 is replaced.\nThe successor trustee is Byron.");
  assert.equal(await app.text(".included-badge"), null);

  await app.type("input[name=signerName]", "Ada Lovelace");
  await choose("select[name=signerType]", "witness");
  await app.clickButton("Add Signature");
  await until("return document.querySelectorAll('.amendment-signature').length === 1;", "the signature");
  // The date field holds the stored form of the day it shows in the user's way.
  const today = await page("return document.querySelector('input[name=signedDate]').dataset.value;");
  assert.match(today, /^\d{4}-\d{2}-\d{2}$/);
  assert.equal(await app.text(".signature-facts"), `witness - ${today}`);
  assert.deepEqual(await page("return [document.querySelector('input[name=signerName]').value, document.querySelector('select[name=signerType]').value];"), ["", "witness"]);

  await choose("select[name=status]", "signed");
  await waitFor(async () => JSON.parse(await bridge("get_amendments", { trustId }))[0].status === "signed", { what: "the status stored" });

  // The clause configuration switches the clause into the terms; the editor shows it on its next load.
  const detail = JSON.parse(await bridge("get_amendment_detail", { amendmentId: amendment.id }));
  const clauseId = detail.clauses[0].id;
  await bridge("toggle_amendment_clause_in_terms", { clauseId, isIncluded: true });
  await go(`/trust/${trustId}/amendments`);
  await until("return document.querySelectorAll('.amendment-card').length === 1;", "the amendment's card");
  assert.match(await app.text(".amendment-facts"), /^Status: signed.*Created: /);
  await app.click(await app.find(`a[href='/trust/${trustId}/amendments/${amendment.id}']`));
  await app.waitText(".included-badge", "Included in Terms");
  await page("document.querySelector('.clauses-header').click(); return true;");
  await app.waitText(".clauses-header", "Amendment Clauses (1)▶");
  assert.equal(await app.text(".clause-text"), null);
  await page("document.querySelector('.clauses-header').click(); return true;");

  for (let round = 0; round < 2; round++) {
    await app.clickButton("Promote to Global");
    await until("return document.querySelector('[role=dialog]')?.textContent.includes('Clause promoted to global templates');", "the success dialog");
    if (round === 0) {
      await shot("amendment-editor");
      // The status and signer lists in the dark theme, set on the frame as its toggle does.
      await page("document.querySelector('#root > [data-view=app]').classList.add('dark'); return true;");
      await assertDropDownsReadable(app, "the amendment editor");
      await page("document.querySelector('#root > [data-view=app]').classList.remove('dark'); return true;");
    }
    // A success message closes by itself after 3 seconds, which a busy machine may have reached.
    await page("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'OK')?.click(); return true;");
    await until("return !document.querySelector('[role=dialog]');", "the dialog to close");
  }
  const promoted = (await bridge("get_templates")).filter((t) => t.category === "amendment");
  assert.deepEqual(promoted.map((t) => [t.id, t.name, t.default_terms]),
    [[`amendment_global_${clauseId.replaceAll("-", "_")}`, `Amendment: ${HOSTILE}`, "Article 4 is replaced.\nThe successor trustee is Byron."]]);

  await app.clickButton("Back");
  await until("return document.querySelectorAll('.amendment-card').length === 1;", "the list");
  await shot("amendments");
  await app.clickButton("Delete");
  await until("return document.querySelector('[role=alertdialog]')?.textContent.includes('Delete this amendment?');", "the confirmation");
  await app.clickButton("Cancel");
  await until("return !document.querySelector('[role=alertdialog]');", "the confirmation to close");
  await app.settled();
  assert.equal(await page("return document.querySelectorAll('.amendment-card').length;"), 1);
  assert.equal(JSON.parse(await bridge("get_amendments", { trustId })).length, 1);
  await app.clickButton("Delete");
  await app.clickButton("Confirm");
  await until("return document.body.textContent.includes('No amendments yet. Create your first amendment.');", "the list without it");
  assert.deepEqual(JSON.parse(await bridge("get_amendments", { trustId })), []);
});

test("grantor history: three versions masked until revealed, and a restore that adds one", async () => {
  // A grantor of its own: the imported one came without versions, as a backup holds none.
  const grantorId = await bridge("create_entity", {
    entityType: "grantor", trustId, name: "Ada Byron",
    data: { name: "Ada Byron", email: GRANTOR_EMAIL, phone: "(555) 123-4567", city: "London" },
  });
  const grantor = { id: grantorId };
  const edit = (data) => bridge("update_entity", { entityType: "grantor", id: grantor.id, trustId, data: { name: "Ada Byron", ...data } });
  await edit({ email: GRANTOR_EMAIL, phone: "(555) 222-3333", city: "London" });
  await edit({ email: "ada@king.example", phone: "(555) 444-5555", city: "Ockham" });

  // The grantor's card on the trust page opens its history.
  await go(`/trusts/${trustId}`);
  await until("const b = [...document.querySelectorAll('.tab-bar button')].find((b) => b.textContent.includes('Grantors')); if (b) b.click(); return !!b;",
    "the trust page's grantors card");
  await until(`const card = [...document.querySelectorAll('.entity-card')].find((c) => c.querySelector('.card-title').textContent === 'Ada Byron');
               const b = card && [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'History');
               if (b) b.click(); return !!b;`, "the grantor's History button");
  await app.waitText("[data-testid=page-title]", "Grantor Version History");
  assert.equal(await page("return location.pathname;"), `/trust/${trustId}/versions/${grantor.id}`);
  await until("return document.querySelectorAll('.version-card').length === 3;", "three versions");
  const numbers = () => page("return [...document.querySelectorAll('.version-number')].map((e) => e.textContent);");
  assert.deepEqual(await numbers(), ["Version 3", "Version 2", "Version 1"]);
  const phones = () => page("return [...document.querySelectorAll(\".version-field[data-field=phone]\")].map((e) => [e.querySelector('.field-value').textContent, e.querySelector('button').textContent]);");
  // Each change first saves the details it replaces; the first version holds those created.
  assert.deepEqual(await phones(), [["****3333", "👁️"], ["****4567", "👁️"], ["****4567", "👁️"]]);
  await shot("grantor-history");

  // Revealing version 2's phone leaves the others hidden; a city without digits looks the same.
  await page("document.querySelectorAll(\".version-field[data-field=phone] button\")[1].click(); return true;");
  await waitFor(async () => (await phones())[1][0] === "(555) 123-4567", { what: "the revealed phone" });
  assert.deepEqual(await phones(), [["****3333", "👁️"], ["(555) 123-4567", "🙈"], ["****4567", "👁️"]]);
  assert.equal(await page("return document.querySelector(\".version-field[data-field=city] .field-value\").textContent;"), "London");

  // Cancel sends nothing; Restore puts version 1 back and adds version 4 on top.
  const restoreLast = () => page("[...document.querySelectorAll('.version-card')].at(-1).querySelector('.restore-button').click(); return true;");
  await restoreLast();
  await until("return document.querySelector('[role=alertdialog]')?.textContent.includes('Restore this version? The current grantor data will be overwritten.');", "the confirmation");
  await app.clickButton("Cancel");
  await until("return !document.querySelector('[role=alertdialog]');", "the confirmation to close");
  assert.equal((await bridge("get_grantor_versions", { grantorId: grantor.id, entityType: "grantor" })).length, 3);
  await restoreLast();
  await until("return !!document.querySelector('[role=alertdialog]');", "the confirmation");
  await app.click(await app.find("[role=alertdialog] button.bg-red-600"));
  await until("return document.querySelectorAll('.version-card').length === 4;", "the fourth version");
  assert.deepEqual(await numbers(), ["Version 4", "Version 3", "Version 2", "Version 1"]);
  // The new version holds the details the restore replaced and starts hidden; the reveal stays.
  assert.deepEqual(await phones(), [["****5555", "👁️"], ["****3333", "👁️"], ["(555) 123-4567", "🙈"], ["****4567", "👁️"]]);
  const restored = (await bridge("get_entities", { trustId })).grantors.find((g) => g.id === grantor.id);
  assert.deepEqual([restored.email, restored.phone, restored.city], [GRANTOR_EMAIL, "(555) 123-4567", "London"]);
});

test("the audit log lists the latest entries newest first and filters in any case", async () => {
  await go("/settings");
  await app.waitText("[data-testid=page-title]", "Settings");
  await app.clickButton("Refresh");
  const expected = (await bridge("get_audit_logs", { trustId: null, limit: 100 })).map((e) => e.details);
  assert.ok(expected.length >= 2);
  await waitFor(async () => (await page("return document.querySelectorAll('[data-testid=audit-area] tbody tr').length;")) === expected.length,
    { what: "the audit rows" });
  const rows = await page("return [...document.querySelectorAll('[data-testid=audit-area] tbody tr')].map((r) => [...r.cells].map((c) => c.textContent));");
  assert.deepEqual(rows.map((r) => r[2]), expected);
  const times = (await bridge("get_audit_logs", { trustId: null, limit: 100 })).map((e) => e.timestamp);
  assert.deepEqual([...times].sort().reverse(), times);

  // The restore's entry, by its action typed in capitals.
  await app.type("input[placeholder='Filter logs...']", "RESTORE");
  const filtered = await page("return [...document.querySelectorAll('[data-testid=audit-area] tbody tr')].map((r) => r.cells[1].textContent);");
  assert.deepEqual(filtered, ["restore"]);
  await app.type("input[placeholder='Filter logs...']", "no such entry");
  await app.waitText("[data-testid=audit-area]", "No audit logs found");
  await app.type("input[placeholder='Filter logs...']", "");
});

test("a restart keeps auto-save off and opens with the new passphrase", async () => {
  const dataHome = app.dataHome;
  await app.end();
  app = await startSession({ dataHome });
  await unlockWith(NEW_PASSPHRASE);
  await app.waitText("[data-testid=page-title]", "Dashboard");
  await go("/settings");
  await app.waitText("[data-testid=page-title]", "Settings");
  assert.equal(await switchState("Auto-save"), "false");
  assert.equal(await page("return document.querySelector('select[aria-label=\"Auto-lock Timeout\"]').value;"), "15");
});
