// The document the user drafts in the real window against the real back end: an edit typed in
// the terms tab is the text the PDF export prints (read back with pdftotext); the edit outlives a
// change of the trust's parties and is replaced only when the user asks for a rebuild; the tab
// offers nothing to edit while its terms load; a form's error banner goes with its next success
// and shows beside that form only. One program start serves every check; they run in order on
// the trust made at the start.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { startSession, tempDir, waitFor } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";
import { DOM_HELPERS } from "./support/page_helpers.mjs";

const PASSPHRASE = "Correct-Horse-Battery-9";
const REPLACE_QUESTION = "Changing clauses rebuilds the document and replaces your edits to it. Continue?";
const ADDED = " The user added this sentence.";
const out = tempDir("brindlemar-document-");

let app;
let trustId;

const HELPERS = `${DOM_HELPERS}
const bodyText = () => document.body.textContent;
const tabCard = (title) => $$(".tab-bar button").find((b) => b.textContent.includes(title));
const form = () => $(".entity-form");
const field = (name) => $("[name='" + name + "']", form());
const pageError = () => $(".page-error")?.textContent ?? null;
`;

const { page, until, bridge, go, unlock, firstUnlock } = pageCalls(() => app, HELPERS);
const storedTerms = async () => (await bridge("get_trust", { id: trustId })).terms;

async function shot(name) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`document-${name}`);
}

async function openTrust() {
  await go("/trusts");
  await go(`/trusts/${trustId}`);
  await until("return !!tabCard('Terms');", "the trust page");
}

async function openTab(title) {
  await page("tabCard(arguments[0]).click(); return true;", [title]);
}

async function openTermsTab() {
  await openTrust();
  await openTab("Terms");
  await until("return !!$('.terms-document');", "the terms tab");
}

before(async () => {
  app = await startSession();
  await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
  await firstUnlock(PASSPHRASE);
  trustId = (await bridge("create_trust", { name: "Harbor Family Trust", trustType: "living", state: "CA" })).id;
  await bridge("create_entity", {
    entityType: "grantor", trustId, name: "Eleanor Vance",
    data: { address: "12 Larkspur Lane", city: "Portland", state: "OR", zip: "97201", email: "el@example.com" },
  });
  await bridge("create_entity", { entityType: "trustee", trustId, name: "Marcus Hale", data: { role: "primary" } });
});

after(async () => {
  await app?.end();
});

test("an edit typed in the terms tab is the text the PDF prints", async () => {
  const assembled = await bridge("generate_terms_command", { trustId });
  assert.equal(await storedTerms(), assembled, "a new trust keeps the assembled terms");
  await openTermsTab();
  await until("return $('.terms-view')?.textContent.startsWith(arguments[0]);", "the stored terms", [assembled.slice(0, 40)]);
  assert.equal(await page("return !!$('.terms-hand-edits');"), false, "no hand edits yet");
  await page("click('button', 'Edit Document'); return true;");
  await until("return !!$('.terms-editor');", "the terms editor");
  await app.caretInEditor(".terms-editor");
  await app.keys(ADDED);
  await page("click('button', 'Save'); return true;");
  await until("return bodyText().includes('Terms saved successfully!');", "the saved message");
  await page("click('button', 'OK'); return true;");
  const edited = await storedTerms();
  assert.ok(edited.endsWith(ADDED), JSON.stringify(edited.slice(-80)));

  const pdf = path.join(out, "edited.pdf");
  await bridge("export_terms_pdf", { trustId, outputPath: pdf });
  const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
  assert.ok(text.includes(ADDED.trim()), "the PDF holds the edit");
  // Its placeholders are filled as the assembled terms' are.
  assert.ok(text.includes("Eleanor Vance"));
  assert.ok(!text.includes("{{"));
  await until("return !!$('.terms-hand-edits');", "the hand-edit notice");
});

test("the edit outlives a party change and is replaced only when the user asks for a rebuild", async () => {
  const edited = await storedTerms();
  // A party added in its tab, as the user adds one.
  await openTrust();
  await openTab("Grantors");
  await until("return byText('button', '+ Add grantor') !== undefined;", "the grantors tab");
  await page(`click('button', '+ Add grantor'); typeInto(field('name'), 'Iris Vance');
    typeInto(field('email'), 'iris@example.com'); typeInto(field('phone'), '5035550100');
    click('.entity-form button', 'Save'); return true;`);
  await until("return !form() && bodyText().includes('Iris Vance');", "the grantor added");
  assert.equal(await storedTerms(), edited, "the party change left the edited terms as they are");

  await openTab("Terms");
  await until("return !!$('.terms-hand-edits') && $('.terms-view')?.textContent.endsWith(arguments[0]);",
    "the edited terms with the notice", [ADDED]);
  assert.match(await page("return $('.terms-hand-edits').textContent;"), /hand edits that its clauses no longer match/);
  await shot("hand-edits");

  // Asked first; refused, nothing changes.
  await page("click('.terms-hand-edits button', 'Rebuild from Clauses'); return true;");
  await until("return byText('[role=alertdialog] p', arguments[0]) !== undefined;", "the question", [REPLACE_QUESTION]);
  await page("click('[role=alertdialog] button', 'Cancel'); return true;");
  await until("return !$('[role=alertdialog]');", "the question closed");
  assert.equal(await storedTerms(), edited);

  await page("click('.terms-hand-edits button', 'Rebuild from Clauses'); return true;");
  await until("return byText('[role=alertdialog] p', arguments[0]) !== undefined;", "the question again", [REPLACE_QUESTION]);
  await page("click('[role=alertdialog] button', 'Rebuild'); return true;");
  const assembled = await bridge("generate_terms_command", { trustId });
  await waitFor(async () => (await storedTerms()) === assembled, { what: "the rebuilt terms stored" });
  await until("return !$('.terms-hand-edits') && $('.terms-view')?.textContent === arguments[0];",
    "the rebuilt terms shown without the notice", [assembled]);
});

test("while its terms load the tab shows so and takes no key", async () => {
  // Terms of several megabytes take the back end and the page a while to read.
  const large = `${"Clause text of a large document. ".repeat(250000)}The end.`;
  await bridge("update_trust_terms", { trustId, terms: large });
  await openTrust();
  // Everything the tab shows from its opening to its text is noted, and Edit Document is
  // pressed as soon as the loading line is there.
  await page(`window.__seen = { loading: false, editor: false, noTerms: false, editEnabled: false };
    window.__watch?.disconnect();
    window.__watch = new MutationObserver(() => {
      const loading = $('.terms-loading');
      if (loading) {
        window.__seen.loading = true;
        const edit = byText('button', 'Edit Document');
        if (edit && !edit.disabled) window.__seen.editEnabled = true;
        edit?.click();
      }
      if ($('.terms-editor')) window.__seen.editor = true;
      if (bodyText().includes('No terms generated yet')) window.__seen.noTerms = true;
    });
    window.__watch.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    tabCard('Terms').click();
    return true;`);
  await until("return $('.terms-view')?.textContent.endsWith('The end.');", "the large terms shown", [], 30000);
  assert.deepEqual(await page("window.__watch.disconnect(); return window.__seen;"),
    { loading: true, editor: false, noTerms: false, editEnabled: false });
  assert.equal(await page("return byText('button', 'Edit Document').disabled;"), false);
  assert.equal(await storedTerms(), large);
  await bridge("rebuild_trust_terms", { trustId });
});

test("a form's error banner goes with its next success and shows beside that form only", async () => {
  await openTrust();
  await openTab("Grantors");
  await until("return byText('button', '+ Add grantor') !== undefined;", "the grantors tab");
  await page("click('button', '+ Add grantor'); typeInto(field('name'), 'No Contact'); click('.entity-form button', 'Save'); return true;");
  await until("return pageError() === 'Email is required, Either address or phone is required';", "the create-rule error");
  await shot("form-error");
  // Another tab's form shows none of it; back on the grantors the error is still theirs.
  await openTab("Trustees");
  await until("return byText('button', '+ Add trustee') !== undefined;", "the trustees tab");
  assert.equal(await page("return pageError();"), null);
  await openTab("Terms");
  await until("return !!$('.terms-view');", "the terms tab");
  assert.equal(await page("return pageError();"), null);
  await openTab("Grantors");
  await until("return byText('button', '+ Add grantor') !== undefined;", "the grantors tab again");
  assert.equal(await page("return pageError();"), "Email is required, Either address or phone is required");

  await page(`click('button', '+ Add grantor'); typeInto(field('name'), 'With Contact');
    typeInto(field('email'), 'with@example.com'); typeInto(field('phone'), '5035550101');
    click('.entity-form button', 'Save'); return true;`);
  await until("return !form() && bodyText().includes('With Contact');", "the grantor added");
  assert.equal(await page("return pageError();"), null, "the banner went with the success");
  await shot("form-saved");
});
