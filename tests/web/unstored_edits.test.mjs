// Typed work that is not stored yet, in the real window against the real back end: terms typed on
// the terms tab are stored when the tab is left or the window closes before the auto-save delay
// has passed; a store the database refuses shows its error on the tab and keeps the text; the
// new-trust wizard shows a refused party on step 2, keeps every row, and stores the rest once
// when Next is pressed again. Before the tab's terms have come back there is nothing to type
// into.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { requestClose, sqlite, startSession, startUnlocked, tempDir, waitFor, windowOf } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";
import { DOM_HELPERS } from "./support/page_helpers.mjs";

const dataHome = tempDir();
let app;
let trustId;

const { page, until, bridge, go } = pageCalls(
  () => app,
  `${DOM_HELPERS}\nconst bodyText = () => document.body.textContent;`,
);
const storedTerms = async () => (await bridge("get_trust", { id: trustId })).terms;

async function open() {
  app = await startSession({ dataHome });
  await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
}

// The terms tab of the trust in edit mode, the caret at the end of the text.
async function editTerms() {
  await go("/trusts");
  await go(`/trusts/${trustId}`);
  await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
  await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
  await until("return !!$('.terms-document') && $('.terms-view')?.textContent.length > 0;", "the terms tab");
  await page("click('button', 'Edit Document'); return true;");
  await until("return !!$('.terms-editor');", "the terms editor");
  await app.caretInEditor(".terms-editor");
}

// Types into the terms and leaves with the auto-save's own timer held back (its three seconds
// never pass), so what is stored can only have been sent on leaving.
async function typeAndLeave(words, leave) {
  await editTerms();
  await page(`window.__startTimer = window.setTimeout;
    window.setTimeout = function (fn, ms, ...rest) {
      return window.__startTimer.call(this, ms === 3000 ? () => {} : fn, ms === 3000 ? 2147483647 : ms, ...rest);
    };
    return true;`);
  try {
    await app.keys(words);
    await until("return $('.terms-editor').textContent.endsWith(arguments[0]);", "the typed words", [words]);
    assert.equal(await page("return $('.save-status')?.textContent ?? null;"), null, "nothing stored before leaving");
    await leave();
  } finally {
    await page("if (window.__startTimer) window.setTimeout = window.__startTimer; return true;").catch(() => {});
  }
}

// Gone, or ended and waiting for its parent to collect it.
const ended = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
};

async function shot(name) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(name);
}

before(async () => {
  app = await startUnlocked({ dataHome });
  trustId = (await bridge("create_trust", { name: "Willow Trust", trustType: "living" })).id;
  await bridge("update_trust_terms", { trustId, terms: "Opening words." });
});

after(async () => {
  await app?.end();
});

test("terms typed on the tab are stored when the tab or the trust page is left at once", async () => {
  await typeAndLeave(" Kept on leaving the tab.", () => page("$$('.tab-bar button').find((b) => b.textContent.includes('Trustees')).click(); return true;"));
  await waitFor(async () => (await storedTerms()) === "Opening words. Kept on leaving the tab.", { what: "the stored terms", timeout: 2000 });

  await typeAndLeave(" Kept on leaving the page.", () => go("/trusts"));
  await waitFor(async () => (await storedTerms()).endsWith(" Kept on leaving the page."), { what: "the stored terms", timeout: 2000 });
});

test("before the tab's terms have come back there is nothing to type into, and nothing is stored over them", async () => {
  await bridge("update_trust_terms", { trustId, terms: "Opening words." });
  await go("/trusts");
  await go(`/trusts/${trustId}`);
  await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
  // One script, which lets the page run its own follow-ups (promise callbacks) but takes no
  // answer from the back end: the tab opens and asks for its terms, Edit Document is pressed and
  // words are inserted as the web view inserts typed text.
  const typed = "Typed before the terms came back.";
  const shown = await app.once(`${DOM_HELPERS}
    const caughtUp = async () => { for (let i = 0; i < 20; i++) await null; };
    $$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click();
    await caughtUp();
    const edit = byText('button', 'Edit Document');
    const disabled = edit.disabled;
    edit.click();
    await caughtUp();
    document.execCommand("insertText", false, arguments[0]);
    await caughtUp();
    return { disabled, loading: $('.terms-loading')?.textContent ?? null, editor: !!$('.terms-editor'),
      none: document.body.textContent.includes('No terms generated yet') };`, [typed]);
  assert.deepEqual(shown, { disabled: true, loading: "Loading the document...", editor: false, none: false });
  await app.settled();
  await until("return $('.terms-view')?.textContent === 'Opening words.';", "the stored terms");
  await page("$$('.tab-bar button').find((b) => b.textContent.includes('Trustees')).click(); return true;");
  await app.settled();
  assert.equal(await storedTerms(), "Opening words.");
});

test("a store the database refuses shows its error on the tab and keeps the text", async () => {
  sqlite(dataHome, "CREATE TRIGGER refuse_terms BEFORE UPDATE OF terms ON trusts BEGIN SELECT RAISE(ABORT, 'terms refused <b>here</b>'); END;");
  try {
    await editTerms();
    await app.keys(" Refused words.");
    await until("return !!$('.terms-tab .page-error');", "the error on the tab", [], 8000);
    const shown = await page("return { text: $('.terms-tab .page-error').textContent, bold: $$('.terms-tab .page-error b').length, editor: $('.terms-editor').textContent, status: $('.save-status')?.textContent ?? null };");
    assert.match(shown.text, /^Failed to save terms: .*terms refused <b>here<\/b>/);
    assert.equal(shown.bold, 0, "the error is shown as text");
    assert.ok(shown.editor.endsWith(" Refused words."));
    assert.equal(shown.status, null);
    await shot("terms-save-error");
    // Left while the store still fails: the tab opened again shows the text that was not stored.
    await go("/trusts");
    await editTerms();
    await until("return $('.terms-editor').textContent.endsWith(' Refused words.') && !!$('.terms-tab .page-error');", "the kept text");
  } finally {
    sqlite(dataHome, "DROP TRIGGER refuse_terms;");
  }
  await app.keys(" Now stored.");
  await until("return $('.save-status')?.textContent === 'Saved' && !$('.terms-tab .page-error');", "Saved", [], 8000);
  assert.ok((await storedTerms()).endsWith(" Refused words. Now stored."));
  await go("/trusts");
});

test("terms typed just before the window is closed are stored", async () => {
  const pid = app.programPid();
  assert.ok(pid);
  await typeAndLeave(" Kept on closing.", async () => requestClose(windowOf(pid).id));
  await waitFor(() => ended(pid), { what: "the program to end", timeout: 10000 });
  await app.end();
  await open();
  await app.unlock();
  assert.ok((await storedTerms()).endsWith(" Kept on closing."));
});

test("the wizard shows a refused party on step 2, keeps the rows, and stores the rest once on the next Next", async () => {
  await go("/trusts/new");
  await until("return $$('.type-tile').length === 8;", "the wizard");
  await page("typeInto(\"[name='trustName']\", 'Aspen Trust'); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); click('button', 'Next'); return true;");
  await until("return bodyText().includes('No grantors added');", "step 2");
  await page("click('button', '+ Add Grantor'); click('button', '+ Add Trustee'); click('button', '+ Add Beneficiary'); return true;");
  const rows = "$$(\"[data-section='\" + arguments[0] + \"'] .party-row\")";
  const name = (section, text) => page(`typeInto($("[name='name']", ${rows}[0]), arguments[1]); return true;`, [section, text]);
  await name("grantor", "Gail Grantor");
  await name("trustee", "Ted Trustee");
  await name("beneficiary", "Bo Beneficiary");
  const names = () => page("return $$('.party-row [name=\"name\"]').map((f) => f.value);");

  sqlite(dataHome, "CREATE TRIGGER refuse_trustee BEFORE INSERT ON trustees BEGIN SELECT RAISE(ABORT, 'trustee refused by test'); END;");
  try {
    await page("click('button', 'Next'); return true;");
    await until("return !!$('.page-error') && byText('button', 'Next')?.disabled === false;", "the party error");
    const shown = await page("return $('.page-error').textContent;");
    assert.match(shown, /^Failed to save trustee "Ted Trustee": .*trustee refused by test/);
    assert.equal(await page("return bodyText().includes('Trust created');"), false);
    assert.deepEqual(await names(), ["Gail Grantor", "Ted Trustee", "Bo Beneficiary"]);
    await shot("wizard-party-error");
  } finally {
    sqlite(dataHome, "DROP TRIGGER refuse_trustee;");
  }

  await page("click('button', 'Next'); return true;");
  await until("return bodyText().includes('Trust created') && !!$('.terms-document');", "step 3", [], 15000);
  assert.equal(await page("return !!$('.page-error');"), false);
  const trusts = (await bridge("get_trusts")).filter((t) => t.name === "Aspen Trust");
  assert.equal(trusts.length, 1, "one trust");
  const entities = await bridge("get_entities", { trustId: trusts[0].id });
  assert.deepEqual(
    [entities.grantors, entities.trustees, entities.beneficiaries].map((list) => list.map((e) => e.name)),
    [["Gail Grantor"], ["Ted Trustee"], ["Bo Beneficiary"]],
  );
});
