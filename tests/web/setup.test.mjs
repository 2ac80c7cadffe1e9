// First run in the real window: choosing the passphrase, the recovery codes, the lock screen
// that follows, and recovering access with one of the codes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { clipboardText, startSession, waitFor } from "./support/app.mjs";

let app;
let codes = [];
const passphrase = "Correct horse 9!";

before(async () => {
  app = await startSession();
});

after(async () => {
  await app?.end();
});

const requirementStates = () =>
  app.execute("return [...document.querySelectorAll('[data-testid=requirements] li')].map((li) => li.dataset.met === 'true');");

test("the set-up screen rates the passphrase and ticks the checklist as the user types", async () => {
  assert.equal(await app.waitReady(), "setup");
  await app.saveScreenshot("setup-screen");
  assert.equal(await app.text("h1"), "Secure Your Brindlemar");
  assert.equal(await app.execute("return document.activeElement.id;"), "setup-passphrase");
  assert.equal(await app.execute("return document.querySelector('[data-testid=strength-meter]');"), null);
  assert.deepEqual(await requirementStates(), [false, false, false, false]);

  const cases = [
    ["abc", "Weak", [false, false, false, false]],
    ["abcdefgh", "Weak", [true, false, false, false]],
    ["Abcdefg1", "Medium", [true, true, false, false]],
    ["Abcdefghij1!", "Strong", [true, true, true, false]],
  ];
  for (const [typed, strength, met] of cases) {
    await app.type("#setup-passphrase", typed);
    await app.waitText("[data-testid=strength-text]", strength);
    assert.deepEqual(await requirementStates(), met, typed);
  }
  await app.type("#setup-confirmation", "Abcdefghij1!");
  assert.deepEqual(await requirementStates(), [true, true, true, true]);

  // Rule and match failures show in the error box and send nothing.
  await app.type("#setup-passphrase", "abcdefgh");
  await app.clickButton("Set Passphrase");
  await app.waitText("[data-testid=error-box]", "Passphrase must include at least one number");
  await app.type("#setup-passphrase", passphrase);
  await app.type("#setup-confirmation", "Correct horse 9?");
  await app.clickButton("Set Passphrase");
  await app.waitText("[data-testid=error-box]", "Passphrases do not match");
  assert.equal((await app.command("get_lock_state")).has_passphrase, false);
  await app.saveScreenshot("setup-screen-typed");
});

test("Set Passphrase shows eight codes from the back end; Copy All Codes puts them on the clipboard; Close leads to the lock screen", async () => {
  await app.type("#setup-confirmation", passphrase);
  await app.clickButton("Set Passphrase");
  await app.waitText("#recovery-codes-title", "Recovery Codes");
  codes = await app.execute("return [...document.querySelectorAll('[data-testid=recovery-code]')].map((e) => e.textContent);");
  assert.equal(codes.length, 8);
  assert.equal(new Set(codes).size, 8);
  for (const code of codes) assert.match(code, /^[A-Z0-9]{4}-?[A-Z0-9]{4}-?[A-Z0-9]{4}$/);
  await app.saveScreenshot("recovery-codes-dialog");

  await app.clickButton("Copy All Codes");
  await app.waitText("[data-testid=recovery-codes-overlay] button.w-full", "Copied!");
  await waitFor(() => clipboardText() === codes.join("\n"), { what: "the codes on the clipboard" });
  // The label comes back by itself.
  await app.waitText("[data-testid=recovery-codes-overlay] button.w-full", "Copy All Codes", 6000);

  await app.clickButton("Copy & I'll Store Them Safely");
  await app.settled();
  assert.notEqual(await app.text("#recovery-codes-title"), null);
  await app.clickButton("Close");
  await app.waitView("lock");
  assert.equal(await app.text("h1"), "Brindlemar Locked");
  assert.equal(await app.execute("return document.activeElement.id;"), "lock-passphrase");
  await app.saveScreenshot("lock-screen");
});

test("recovery: a code typed in lower case without hyphens is formatted, verified, and a new passphrase opens the application", async () => {
  await app.clickButton("Forgot passphrase?");
  await app.waitView("recovery-code");
  assert.equal(await app.text("h1"), "Recover Access");
  const code = codes[0].replace(/-/g, "").toLowerCase();
  await app.type("#recovery-code", code);
  const formatted = `${code.slice(0, 4)}-${code.slice(4, 8)}-${code.slice(8)}`.toUpperCase();
  assert.equal(await app.execute("return document.querySelector('#recovery-code').value;"), formatted);
  await app.saveScreenshot("recovery-code-step");
  await app.clickButton("Verify Code");
  await app.waitView("recovery-passphrase");
  assert.equal(await app.text("h1"), "Create New Passphrase");
  await app.saveScreenshot("recovery-passphrase-step");

  await app.type("#recovery-new", "Second try 7#");
  await app.type("#recovery-confirm", "Second try 7?");
  await app.clickButton("Reset Passphrase");
  await app.waitText("[data-testid=error-box]", "Passphrases do not match");
  await app.type("#recovery-confirm", "Second try 7#");
  await app.clickButton("Reset Passphrase");
  await app.waitView("recovery-success");
  assert.equal(await app.text("h1"), "Recovery Successful");
  await app.saveScreenshot("recovery-success");
  await app.clickButton("Continue");
  await app.waitView("app");
  await app.waitText("[data-testid=page-title]", "Dashboard");
});

test("a used code is refused; the new passphrase unlocks after Lock", async () => {
  await app.clickButton("Lock");
  await app.waitView("lock");
  await app.clickButton("Forgot passphrase?");
  await app.waitView("recovery-code");
  await app.type("#recovery-code", codes[0]);
  await app.clickButton("Verify Code");
  await app.waitText("[data-testid=error-box]", "Invalid or already used recovery code");
  await app.clickButton("Back to Lock Screen");
  await app.waitView("lock");
  await app.type("#lock-passphrase", "Second try 7#");
  await app.clickButton("Unlock");
  await app.waitView("app");
});

test("recovery during a lockout ends it and reaches the application frame", async () => {
  await app.clickButton("Lock");
  await app.waitView("lock");
  for (const wrong of ["wrong one 1!", "wrong two 2!", "wrong three 3!"]) {
    await app.type("#lock-passphrase", wrong);
    await app.clickButton("Unlock");
    await app.waitText("[data-testid=error-box]", wrong.startsWith("wrong three") ? /^Too many failed attempts/ : /remaining/);
  }
  await app.waitText("[data-testid=lockout-countdown]", /^(5:00|4:5\d)$/);
  await app.clickButton("Forgot passphrase?");
  await app.waitView("recovery-code");
  await app.type("#recovery-code", codes[1]);
  await app.clickButton("Verify Code");
  await app.waitView("recovery-passphrase");
  await app.type("#recovery-new", "Third try 8$");
  await app.type("#recovery-confirm", "Third try 8$");
  await app.clickButton("Reset Passphrase");
  await app.waitView("recovery-success");
  await app.clickButton("Continue");
  await app.waitView("app");
  await app.waitText("[data-testid=page-title]", "Dashboard");
  // The back end answers trust data again: the reset proved the new passphrase.
  assert.equal(await app.command("check_lock_status"), false);
  assert.deepEqual(await app.command("get_trusts"), []);
  // Nor does a later start find the lockout (a lock-state load is such a start, and locks).
  assert.equal((await app.command("get_lock_state")).lockout_until, null);
});
