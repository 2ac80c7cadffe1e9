// A full backup made under another passphrase, imported in the real window: the import asks for
// the passphrase the backup was made with, says a wrong one, and with the right one restores the
// personal details readable under this folder's own passphrase.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startSession, tempDir, waitFor } from "./support/app.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const host = process.env.BRINDLEMAR_HOST ?? path.join(root, "build/brindlemar-host");

const BACKUP_PASSPHRASE = "Backup-Maker-Pass-7";
const PASSPHRASE = "This-Folder-Pass-8";
const ADDRESS = "12 Analytical Engine Way";

const files = tempDir("brindlemar-backup-passphrase-");
const backupPath = path.join(files, "backup.json");

let app;

const page = (body, args = []) => app.execute(body, args);
const until = (body, what, args = []) => waitFor(() => page(body, args), { what, timeout: 10000 });

// Runs requests through the headless host on its own data folder; the replies' values in order.
function hostRequests(dataDir, requests) {
  const input = requests.map(([cmd, args], i) => JSON.stringify({ id: i, cmd, args: args ?? {} })).join("\n") + "\n";
  const run = spawnSync(host, ["--data-dir", dataDir], { input, encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim().split("\n").map((line) => {
    const reply = JSON.parse(line);
    assert.equal(reply.ok, true, line);
    return reply.value;
  });
}

// Sets a text field's whole value at once, as a paste does.
const setValue = (css, value) =>
  page(`const e = document.querySelector(arguments[0]);
        Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), "value").set.call(e, arguments[1]);
        e.dispatchEvent(new Event("input", { bubbles: true }));
        return true;`, [css, value]);

async function shot(name) {
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await app.saveScreenshot(`backup-passphrase-${name}`);
}

const FIELD = "input[aria-label='Backup passphrase']";
const asked = () => until(`return !!document.querySelector("${FIELD}");`, "the passphrase question");

before(async () => {
  // The backup, made in another data folder under another passphrase.
  const other = path.join(files, "other-data");
  const unlock = [["get_lock_state"], ["set_passphrase", { passphrase: BACKUP_PASSPHRASE }],
    ["unlock_app", { passphrase: BACKUP_PASSPHRASE }]];
  const [, , , trust] = hostRequests(other, [...unlock, ["create_trust", { name: "Babbage Family Trust", trustType: "living" }]]);
  hostRequests(other, [["get_lock_state"], ["unlock_app", { passphrase: BACKUP_PASSPHRASE }],
    ["create_entity", { entityType: "beneficiary", trustId: trust.id, name: "Ada", data: { address: ADDRESS } }],
    ["export_full_backup", { outputPath: backupPath }]]);

  app = await startSession({ answers: [backupPath, backupPath] });
  await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
  await app.command("set_passphrase", { passphrase: PASSPHRASE });
  await app.navigate("app://localhost/");
  await until("return !!document.querySelector(\"input[type='password']\");", "the lock screen");
  await app.type("input[type='password']", PASSPHRASE);
  await app.clickButton("Unlock");
  await app.waitText("[data-testid=page-title]", "Dashboard");
  await page("history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate')); return true;");
  await app.waitText("[data-testid=page-title]", "Settings");
});

after(async () => {
  await app?.end();
});

test("an import under another passphrase asks for it, refuses a wrong one and restores with the right one", async () => {
  await app.clickButton("Import Data (JSON)");
  await asked();
  assert.equal(await page(`return document.querySelector("${FIELD}").type;`), "password");
  assert.ok(await page("return document.body.textContent.includes('Enter the passphrase this backup was made with');"));
  await shot("dialog-light");
  await app.clickButton("Cancel");
  await until(`return !document.querySelector("${FIELD}");`, "the question gone");
  assert.deepEqual(await app.command("get_trusts"), [], "a cancelled question imports nothing");

  await app.click(await app.find("[data-testid=dark-mode-toggle]"));
  await until("return !!document.querySelector('.dark');", "the dark theme");
  await app.clickButton("Import Data (JSON)");
  await asked();
  await setValue(FIELD, "Not-The-Pass-1");
  await shot("dialog-dark");
  await app.clickButton("Import");
  await app.waitText("[data-testid=backup-passphrase-problem]",
    "That is not the passphrase this backup was made with. Nothing was imported.");
  assert.deepEqual(await app.command("get_trusts"), []);

  await setValue(FIELD, BACKUP_PASSPHRASE);
  await app.clickButton("Import");
  await app.waitText("[data-testid=import-notice]", "Imported 1 trust(s) successfully.");
  assert.ok(await page(`return !document.querySelector("${FIELD}");`), "the question closes");
  await shot("imported-dark");

  const [trust] = await app.command("get_trusts");
  assert.equal(trust.name, "Babbage Family Trust");
  const entities = await app.command("get_entities", { trustId: trust.id });
  assert.equal(entities.beneficiaries[0].address, ADDRESS, "readable under this folder's passphrase");
});
