// The order of the page's saves, in the real window against the real back end: Cancel sends
// nothing after it and shows the terms as last stored (the text the PDF prints), or says that
// they could not be read and keeps the edited text; Save sends the waiting edit once; a store
// still out when Cancel is pressed does not bring the given-up text back; a tab opened while its
// trust's store is out shows what that store failed to keep; and the new-trust wizard does not
// report a trust created when the user went back and changed it while its parts were being
// stored.
// The auto-save's delay is held by the test: its timers are kept and run when the test says the
// delay has passed, so nothing here waits on a clock.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { sqlite, startUnlocked, tempDir, waitFor } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";
import { DOM_HELPERS } from "./support/page_helpers.mjs";

const OPENING = "Opening words.";
const dataHome = tempDir();
let app;
let trustId;

// Helpers of the page: the held three-second timers, and passing the delay for all of them.
const HELD_DELAY = `
const holdDelay = () => {
  if (window.__held) return;
  window.__held = new Map();
  window.__startTimer = window.setTimeout;
  window.__stopTimer = window.clearTimeout;
  let next = 1e9;
  window.setTimeout = function (fn, ms, ...rest) {
    if (ms !== 3000) return window.__startTimer.call(this, fn, ms, ...rest);
    next += 1;
    window.__held.set(next, fn);
    return next;
  };
  window.clearTimeout = function (id) {
    if (!window.__held.delete(id)) window.__stopTimer.call(this, id);
  };
};
const passDelay = () => {
  const due = [...window.__held.values()];
  window.__held.clear();
  due.forEach((fn) => fn());
  return due.length;
};
const releaseDelay = () => {
  if (!window.__held) return;
  window.setTimeout = window.__startTimer;
  window.clearTimeout = window.__stopTimer;
  delete window.__held;
};
`;

const { page, until, bridge, go } = pageCalls(
  () => app,
  `${DOM_HELPERS}\n${HELD_DELAY}\nconst bodyText = () => document.body.textContent;`,
);
const storedTerms = async () => (await bridge("get_trust", { id: trustId })).terms;

const clickTab = (name) => `$$('.tab-bar button').find((b) => b.textContent.includes('${name}')).click();`;

// The terms tab of the trust, with the stored terms shown.
async function openTerms() {
  await go("/trusts");
  await go(`/trusts/${trustId}`);
  await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
  await page(`${clickTab("Terms")} return true;`);
  await until("return $('.terms-view')?.textContent.length > 0;", "the terms tab");
}

// Edit mode with the delay held, the caret at the end of the text, the words typed.
async function typeWithDelayHeld(words) {
  await page("holdDelay(); click('button', 'Edit Document'); return true;");
  await until("return !!$('.terms-editor');", "the terms editor");
  await app.caretInEditor(".terms-editor");
  await app.keys(words);
  await until("return $('.terms-editor').textContent.endsWith(arguments[0]);", "the typed words", [words]);
}

const refuseTerms = () =>
  sqlite(dataHome, "CREATE TRIGGER refuse_terms BEFORE UPDATE OF terms ON trusts BEGIN SELECT RAISE(ABORT, 'terms refused by test'); END;");
const acceptTerms = () => sqlite(dataHome, "DROP TRIGGER IF EXISTS refuse_terms;");

async function restoreOpening() {
  acceptTerms();
  await page("releaseDelay(); return true;").catch(() => {});
  await go("/trusts");
  await app.settled();
  await bridge("update_trust_terms", { trustId, terms: OPENING });
}

before(async () => {
  app = await startUnlocked({ dataHome });
  trustId = (await bridge("create_trust", { name: "Rowan Trust", trustType: "living" })).id;
  await bridge("update_trust_terms", { trustId, terms: OPENING });
});

after(async () => {
  await app?.end();
});

test("Cancel shows the terms as last stored, which the PDF prints, and drops the edit waiting for its auto-save", async () => {
  try {
    await openTerms();
    // One edit stored by its auto-save, then another typed and given up before its delay passed.
    await typeWithDelayHeld(" Kept.");
    await page("passDelay(); return true;");
    await waitFor(async () => (await storedTerms()) === `${OPENING} Kept.`, { what: "the auto-saved edit" });
    await app.caretInEditor(".terms-editor");
    await app.keys(" Given up.");
    await until("return $('.terms-editor').textContent.endsWith(' Given up.');", "the second edit");
    await page("click('button', 'Cancel'); return true;");
    await until("return $('.terms-view')?.textContent === arguments[0];", "the stored terms", [`${OPENING} Kept.`]);
    await app.saveScreenshot("terms-cancel-shows-stored");
    await page("passDelay(); return true;");
    await app.settled();
    assert.equal(await storedTerms(), `${OPENING} Kept.`, "the stored terms stay as last stored");
    assert.equal(await page("return $('.save-status')?.textContent ?? null;"), null, "no store was started");
    assert.equal(await page("return $('.terms-view').textContent;"), `${OPENING} Kept.`, "still the stored terms");
    const pdf = path.join(tempDir("brindlemar-cancel-"), "terms.pdf");
    await bridge("export_terms_pdf", { trustId, outputPath: pdf });
    const printed = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
    assert.ok(printed.includes(`${OPENING} Kept.`), "the PDF prints the text shown");
    assert.ok(!printed.includes("Given up."), "and not the given-up edit");
  } finally {
    await restoreOpening();
  }
});

test("Cancel whose read of the stored terms fails keeps the edited text shown and says it is not the kept one", async () => {
  try {
    await openTerms();
    await typeWithDelayHeld(" Still shown.");
    // A value of the trust's row that cannot be read makes the read of its terms fail.
    sqlite(dataHome, `UPDATE trusts SET name = X'4142' WHERE id = '${trustId}';`);
    await page("click('button', 'Cancel'); return true;");
    await until("return bodyText().includes('Document Not Read');", "the message");
    const shown = await page("return { message: $('[role=dialog]')?.textContent ?? bodyText(), text: $('.terms-view')?.textContent ?? null };");
    assert.match(shown.message, /The document as last saved could not be read: .*Invalid column type/);
    assert.equal(shown.text, `${OPENING} Still shown.`, "the edited text stays shown");
    await app.saveScreenshot("terms-cancel-read-failed");
    sqlite(dataHome, `UPDATE trusts SET name = 'Rowan Trust' WHERE id = '${trustId}';`);
    await page("click('button', 'OK'); return true;");
    await page("passDelay(); return true;");
    await app.settled();
    assert.equal(await storedTerms(), OPENING, "the given-up edit is not stored");
    assert.equal(await page("return byText('button', 'Edit Document')?.disabled;"), false, "the text can be edited again");
  } finally {
    sqlite(dataHome, `UPDATE trusts SET name = 'Rowan Trust' WHERE id = '${trustId}';`);
    await restoreOpening();
  }
});

test("Save stores the edit once: nothing is sent again when the delay passes", async () => {
  try {
    await openTerms();
    await typeWithDelayHeld(" Saved once.");
    await page("click('button', 'Save'); return true;");
    await until("return bodyText().includes('Terms saved successfully!');", "the Saved message");
    assert.equal(await storedTerms(), `${OPENING} Saved once.`);
    // A second store of the same text would now be refused, and its error shown on the tab.
    refuseTerms();
    await page("passDelay(); return true;");
    await app.settled();
    assert.equal(await page("return !!$('.terms-tab .page-error');"), false, "no second store, no error");
    assert.equal(await storedTerms(), `${OPENING} Saved once.`);
  } finally {
    await restoreOpening();
  }
});

test("a store still out when Cancel is pressed does not bring the given-up text back", async () => {
  try {
    await openTerms();
    await typeWithDelayHeld(" Refused, then given up.");
    refuseTerms();
    // The delay passes and Cancel is pressed before the refusal has come back.
    await page("passDelay(); click('button', 'Cancel'); return true;");
    await app.settled();
    assert.equal(await page("return !!$('.terms-tab .page-error');"), false, "the given-up text's failure is not shown");
    await page(`${clickTab("Trustees")} return true;`);
    await app.settled();
    await page(`${clickTab("Terms")} return true;`);
    await until("return $('.terms-view')?.textContent.length > 0;", "the terms tab again");
    const shown = await page("return { text: $('.terms-view').textContent, error: !!$('.terms-tab .page-error') };");
    assert.deepEqual(shown, { text: OPENING, error: false }, "the stored terms, not the given-up text");
  } finally {
    await restoreOpening();
  }
});

test("a tab opened while its trust's store is out shows the text that store then fails to keep", async () => {
  try {
    await openTerms();
    await typeWithDelayHeld(" Kept though refused.");
    refuseTerms();
    // The store is sent, the tab left and opened again, all before its answer has come back.
    await page(`passDelay(); ${clickTab("Trustees")} ${clickTab("Terms")} return true;`);
    await until("return $('.terms-view')?.textContent.endsWith(' Kept though refused.') && !!$('.terms-tab .page-error');", "the kept text and its error");
    assert.match(await page("return $('.terms-tab .page-error').textContent;"), /^Failed to save terms: .*terms refused by test/);
    assert.equal(await storedTerms(), OPENING);
  } finally {
    await restoreOpening();
  }
});

test("the wizard does not report a trust created that was changed while its parts were being stored", async () => {
  await go("/trusts/new");
  await until("return $$('.type-tile').length === 8;", "the wizard");
  await page("typeInto(\"[name='trustName']\", 'Hazel Trust'); click(\"[data-type='living']\"); choose(\"[name='governingState']\", 'CA'); click('button', 'Next'); return true;");
  await until("return bodyText().includes('No grantors added');", "step 2");
  await page("click('button', '+ Add Grantor'); typeInto($(\"[data-section='grantor'] .party-row [name='name']\"), 'Gus Grantor'); return true;");
  // Next, and at once Back and a new name, while the trust and its grantor are being stored.
  await page("click('button', 'Next'); click('button', 'Back'); typeInto(\"[name='trustName']\", 'Hazel Family Trust'); return true;");
  await until("return byText('button', 'Next')?.disabled === false;", "the attempt's end");
  await app.settled();
  const shown = await page("return { created: bodyText().includes('Trust created'), name: $(\"[name='trustName']\")?.value ?? null };");
  assert.deepEqual(shown, { created: false, name: "Hazel Family Trust" }, "step 1 with the new name, nothing reported");
  await app.saveScreenshot("wizard-changed-while-storing");

  await page("click('button', 'Next'); return true;");
  await until("return bodyText().includes('No grantors added') || $$('.party-row').length > 0;", "step 2 again");
  await page("click('button', 'Next'); return true;");
  await until("return bodyText().includes('Trust created') && !!$('.terms-document');", "step 3", [], 15000);
  const trusts = (await bridge("get_trusts")).filter((t) => t.name.startsWith("Hazel"));
  assert.deepEqual(trusts.map((t) => t.name), ["Hazel Family Trust"], "one trust, with the name shown");
  const entities = await bridge("get_entities", { trustId: trusts[0].id });
  assert.deepEqual(entities.grantors.map((e) => e.name), ["Gus Grantor"], "the grantor stored once");
  await go("/trusts");
});
