// A megabyte of terms in the real window against the real back end: the tab shows it and the
// terms editor opens it, each drawing only the lines in view; the editor takes keys at its end
// and at its start as fast as in a short text, auto-saves, and the back end reads back every
// character of the edited document.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startUnlocked, waitFor } from "./support/app.mjs";
import { pageCalls } from "./support/page_calls.mjs";

// Paragraphs of clause wording with placeholders, numbered so no two lines are alike, to a megabyte.
const MEGABYTE = (() => {
  const lines = [];
  let size = 0;
  for (let n = 1; size < 1024 * 1024; n++) {
    const line = `Article ${n}. The Trustee of {{TRUST_NAME}} shall hold, manage and distribute the trust estate for {{BENEFICIARY_NAME}} as set out below, in good faith and with care.`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n\n");
})();

let app;
let trustId;
const { page, until, bridge, go } = pageCalls(() => app);

before(async () => {
  app = await startUnlocked();
  trustId = (await bridge("create_trust", { name: "Long Terms Trust", trustType: "living" })).id;
  await bridge("update_trust_terms", { trustId, terms: MEGABYTE });
});

after(async () => {
  await app?.end();
});

test("a megabyte of terms is typed into at both ends, auto-saved and read back whole", async () => {
  await go(`/trusts/${trustId}`);
  await until("return $$('.tab-bar button').some((b) => b.textContent.includes('Terms'));", "the trust page");
  await page("$$('.tab-bar button').find((b) => b.textContent.includes('Terms')).click(); return true;");
  await until("return $('.terms-view')?.textContent.length > 0;", "the terms tab", [], 20000);
  // Read-only, the tab draws only the lines in view too: their text as it is, placeholders and all.
  const view = await page(`const v = $('.terms-view');
    return { lines: $$('[data-index]', v).length, badges: $$('.variable-badge', v).length, elements: $$('[data-index] *', v).length,
      first: $('[data-index]', v).textContent, tall: v.scrollHeight > 100 * v.clientHeight };`);
  assert.ok(view.lines > 0 && view.lines < 400, `lines drawn: ${view.lines}`);
  assert.deepEqual({ ...view, lines: 0 }, { lines: 0, badges: 0, elements: 0, first: `${MEGABYTE.split("\n")[0]}\n`, tall: true });
  // Scrolled to its end it shows the document's last line, still drawing only the lines in view.
  await page("const v = $('.terms-view'); v.scrollTop = v.scrollHeight; return true;");
  const last = MEGABYTE.slice(MEGABYTE.lastIndexOf("\n") + 1);
  await until("const v = $('.terms-view'); return $$('[data-index]', v).some((l) => l.textContent === arguments[0]);", "the last line", [last]);
  const drawnAtEnd = await page("return $$('.terms-view [data-index]').length;");
  assert.ok(drawnAtEnd > 0 && drawnAtEnd < 400, `lines drawn at the end: ${drawnAtEnd}`);
  await app.settled();
  await app.saveScreenshot("terms-view-megabyte");
  await page("click('button', 'Edit Document'); return true;");
  await until("return !!$(\"[data-testid='terms-editor-input']\");", "the terms editor", [], 20000);
  // Only the lines in view are drawn, and their placeholders as badges.
  const drawn = await page("const f = $('.terms-editor'); return { lines: $$('.cm-line', f).length, badges: $$('.variable-badge', f).length };");
  assert.ok(drawn.lines > 0 && drawn.lines < 400, `lines drawn: ${drawn.lines}`);
  assert.ok(drawn.badges > 0, "the placeholders in view are badges");
  // A badge sits in the run of its line's text, on the line's first row (the paragraph opens with
  // a few words and then the badge), not on a row of its own.
  const rows = await page(`const line = $$('.terms-editor .cm-line').find((l) => l.querySelector('.variable-badge'));
    const badge = line.querySelector('.variable-badge');
    return { badge: badge.getBoundingClientRect().top - line.getBoundingClientRect().top, row: parseFloat(getComputedStyle(line).lineHeight) };`);
  assert.ok(rows.badge < rows.row / 2, `the badge ${rows.badge} px below its line's top, a row being ${rows.row} px`);

  await app.caretInEditor(".terms-editor");
  const atEnd = " Typed at the end.";
  const started = Date.now();
  await app.keys(atEnd);
  await until("return $('.terms-editor').textContent.includes(arguments[0]);", "the words at the end", [atEnd], 20000);
  const endMs = Date.now() - started;
  await app.caretInEditor(".terms-editor", "start");
  const atStart = "Typed at the start. ";
  await app.keys(atStart);
  await until("return $('.terms-editor').textContent.includes(arguments[0]);", "the words at the start", [atStart], 20000);
  // Before, each key in a text this long took one to two seconds.
  assert.ok(endMs < 10000, `${atEnd.length} keys took ${endMs} ms`);

  const expected = atStart + MEGABYTE + atEnd;
  await until("return $('.save-status')?.textContent === 'Saved';", "Saved", [], 15000);
  await waitFor(async () => (await bridge("get_trust", { id: trustId })).terms.length === expected.length,
    { what: "the whole edit stored", timeout: 15000 });
  const stored = (await bridge("get_trust", { id: trustId })).terms;
  assert.equal(stored.length, expected.length);
  assert.ok(stored === expected, "the stored terms are the document as edited, character for character");
});
