// The program started as a user starts it: the log, the window's size and title, closing it,
// the fatal start-up paths with their status 101, and the page coming back after its web
// process was killed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, existsSync, statSync } from "node:fs";
import path from "node:path";
import { childrenOf, startDirect, tempDir, waitFor, windowOf, windowsOf, closeWindowOf } from "./support/app.mjs";

const lineForm = /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (ERROR|WARN |INFO |DEBUG|TRACE) (\S+)\] (.*)$/;

test("with BRINDLEMAR_LOG=info the window opens at 1200 x 800, logs its start, and closing it exits 0", async () => {
  const run = startDirect({ env: { BRINDLEMAR_LOG: "info", BRINDLEMAR_LOG_STYLE: "never" } });
  try {
    await waitFor(() => run.stderr.includes("Brindlemar initialized successfully"), { what: "start-up", timeout: 30000 });
    const window = await waitFor(() => windowOf(run.child.pid), { what: "the window", timeout: 30000 });
    assert.equal(window.width, 1200);
    assert.equal(window.height, 800);
    assert.match(window.props, /WM_NAME\(\w+\) = "Brindlemar"/);
    assert.match(window.props, /minimum size: 800 by 600/);
    assert.doesNotMatch(window.props, /maximum size/);

    const lines = run.stderr.trim().split("\n");
    const parsed = lines.map((l) => l.match(lineForm));
    assert.ok(parsed.every(Boolean), run.stderr);
    const messages = parsed.map((m) => `${m[1].trim()} ${m[2]} ${m[3]}`);
    assert.equal(messages[0], "INFO brindlemar_lib Brindlemar starting...");
    const dbLine = messages.findIndex((m) => m.startsWith("INFO brindlemar_lib Database path: \""));
    const okLine = messages.indexOf("INFO brindlemar_lib Brindlemar initialized successfully");
    assert.ok(dbLine > 0 && okLine > dbLine, run.stderr);
    const dataDir = path.join(run.dataHome, "org.brindlemar.Brindlemar");
    assert.equal(messages[dbLine], `INFO brindlemar_lib Database path: "${dataDir}/brindlemar.db"`);
    assert.equal(statSync(dataDir).mode & 0o777, 0o700);

    await closeWindowOf(run.child.pid);
    assert.equal(await run.waitExit(), 0);
  } finally {
    run.child.kill("SIGKILL");
  }
});

test("with the log variable unset a successful start writes nothing to standard error", async () => {
  const env = { BRINDLEMAR_LOG: "" };
  const run = startDirect({ env });
  try {
    const window = await waitFor(() => windowOf(run.child.pid), { what: "the window", timeout: 30000 });
    await waitFor(() => existsSync(path.join(run.dataHome, "org.brindlemar.Brindlemar/brindlemar.db")));
    await closeWindowOf(run.child.pid);
    assert.equal(await run.waitExit(), 0);
    assert.equal(run.stderr, "");
  } finally {
    run.child.kill("SIGKILL");
  }
});

test("fatal start-up failures print their texts and end with status 101", async () => {
  // A file where the data directory should be.
  const blocked = tempDir();
  writeFileSync(path.join(blocked, "org.brindlemar.Brindlemar"), "not a directory");
  const run = startDirect({ dataHome: blocked, env: { BRINDLEMAR_LOG: "" } });
  assert.equal(await run.waitExit(), 101);
  const lines = run.stderr.split("\n");
  assert.match(lines[0], /^\[\S+ ERROR brindlemar_lib\] Failed to create app data dir: File exists$/);
  assert.equal(lines[1], "Failed to create app data dir: File exists");
  assert.match(run.stderr, /fatal error in thread 'main' at \S+:\d+:\nFailed to setup app: error encountered during setup hook: Failed to create app data dir: File exists\n/);

  // No display: the window cannot be created, so the hook never runs and nothing is created.
  const home = tempDir();
  const noDisplay = startDirect({ dataHome: home, env: { DISPLAY: "", WAYLAND_DISPLAY: "" } });
  assert.equal(await noDisplay.waitExit(), 101);
  assert.match(noDisplay.stderr, /Failed to setup app: cannot open a display/);
  assert.equal(existsSync(path.join(home, "org.brindlemar.Brindlemar")), false);
});

test("a killed web process is followed by the page again and a message that says so; a second end within a minute shows a message instead", async () => {
  const run = startDirect({ args: ["--startup-probe"], env: { BRINDLEMAR_LOG: "warn", BRINDLEMAR_LOG_STYLE: "never" } });
  const pageRequests = () => run.stdout.split("\n").filter((l) => l === "first-command").length;
  const webProcess = () => childrenOf(run.child.pid).find((c) => c.command === "WebKitWebProces")?.pid;
  try {
    await waitFor(() => pageRequests() === 1, { what: "the page's first request", timeout: 30000 });
    const first = webProcess();
    process.kill(first, "SIGKILL");
    const killed = Date.now();
    await waitFor(() => pageRequests() === 2, { what: "the page loaded again", timeout: 10000 });
    assert.ok(Date.now() - killed < 10000);
    assert.notEqual(webProcess(), first);
    assert.match(run.stderr, /^\[\S+ WARN  brindlemar_lib\] The page stopped \(the web process crashed\); loading it again$/m);
    // The window says so beside the page that came back: what it held that was not stored is lost.
    const told = await waitFor(() => windowsOf(run.child.pid, "The page was started again")[0] ?? null,
      { what: "the message box that says the page was started again" });
    assert.match(told.props, /WM_NAME\(\w+\) = "The page was started again"/);

    process.kill(webProcess(), "SIGKILL");
    await waitFor(() => run.stderr.includes("The page stopped again (the web process crashed); not loading it again"),
      { what: "the second end logged" });
    const windows = await waitFor(() => (windowsOf(run.child.pid).length === 2 ? windowsOf(run.child.pid) : null),
      { what: "the message box beside the window" });
    assert.equal(windows.length, 2);
    assert.deepEqual(windowsOf(run.child.pid, "The page was started again"), [], "the first message gave way to the second");
    // The program stays up for the user to read the message and close the window.
    assert.equal(run.status, null);
    assert.equal(pageRequests(), 2);
  } finally {
    run.child.kill("SIGKILL");
  }
});
