// Where the window's save dialogs open: the page's own export asks for a save dialog, and the
// dialog record shows the folder and name the real dialog opens with. The program runs with a home
// of its own whose user-dirs file names a documents folder, and from a working folder elsewhere
// (where the dialogs used to open).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startUnlocked, tempDir, waitFor } from "./support/app.mjs";

const home = tempDir("brindlemar-save-home-");
const documents = path.join(home, "Case Papers");
let app;

before(async () => {
  mkdirSync(documents);
  mkdirSync(path.join(home, ".config"));
  writeFileSync(path.join(home, ".config/user-dirs.dirs"), 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Case Papers"\n');
  // The one dialog below is cancelled: nothing is written.
  app = await startUnlocked({ answers: [null], env: { HOME: home, XDG_CONFIG_HOME: path.join(home, ".config") } });
});

after(async () => {
  await app?.end();
  rmSync(home, { recursive: true, force: true });
});

test("the backup export's save dialog opens in the user's documents folder with the proposed name", async () => {
  await app.execute("history.pushState(null, '', '/settings'); dispatchEvent(new PopStateEvent('popstate')); return true;");
  await app.waitText("[data-testid=page-title]", "Settings");
  await app.clickButton("Export Data (JSON)");
  await waitFor(() => app.record().length === 1, { what: "the save dialog" });
  const [opened] = app.record();
  assert.equal(opened.command, "plugin:dialog|save");
  assert.equal(opened.folder, documents);
  assert.match(opened.name, /^brindlemar-backup-\d{4}-\d{2}-\d{2}\.json$/);
  assert.equal(opened.name, opened.options.defaultPath);
  assert.notEqual(opened.folder, process.cwd());
});
