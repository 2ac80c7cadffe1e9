// The inactivity lock in the real window: with a one-minute timeout, a minute without input
// brings back the lock screen.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { privateDisplay, startSession } from "./support/app.mjs";

const passphrase = "Idle minute 1!";
let app;
let screen;

after(async () => {
  await app?.end();
  await screen?.stop();
});

test("a minute without input locks the application", { timeout: 240000 }, async () => {
  // Windows opening and closing on a shared display move the pointer across this one, which the
  // page rightly counts as input.
  screen = await privateDisplay();
  app = await startSession({ env: { DISPLAY: screen.display } });
  assert.equal(await app.waitReady(), "setup");
  // Settled before the passphrase exists: at the lock screen the setting is not open to change.
  await app.command("set_inactivity_timeout", { minutes: 1 });
  await app.command("set_passphrase", { passphrase });
  await app.navigate("app://localhost/");
  assert.equal(await app.waitReady(), "lock");
  await app.type("#lock-passphrase", passphrase);
  await app.clickButton("Unlock");
  const unlocked = Date.now();
  await app.waitView("app");
  await app.waitView("lock", 90000);
  const idle = Date.now() - unlocked;
  assert.ok(idle >= 59000, `locked after ${idle} ms`);
  assert.equal(await app.command("check_lock_status"), true);
});
