// The window-test harness itself: ending is safe to repeat and ends what it started, finders wait
// for what they look for, and a test that hangs fails by its name within its limit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { childrenOf, privateDisplay, startSession, tempDir, waitFor } from "./support/app.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

// Fails when `promise` has not settled within `ms`, so a hang here is a failure, not a stall.
const within = (ms, promise, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what} took over ${ms} ms`)), ms).unref())]);

// Whether a process still runs: one that has ended but is not yet reaped (state Z) does not.
const alive = (pid) => {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};
const ended = (pid, what) => waitFor(() => !alive(pid), { what, timeout: 5000 });

test("a session ends when asked twice, and also after its driver was killed by a signal", async () => {
  const first = await startSession();
  let second = null;
  try {
    await first.waitReady();
    const program = first.programPid();
    assert.notEqual(program, null);
    await within(20000, first.end(), "the first end");
    await within(1000, first.end(), "the second end");
    await ended(program, "the program to end with its session");

    // A driver ended by a signal has no exit code: the end must not wait for an exit already past.
    second = await startSession();
    await second.waitReady();
    const driver = childrenOf(process.pid).find((c) => c.command === "WebKitWebDriver");
    const orphan = second.programPid();
    process.kill(driver.pid, "SIGKILL");
    await within(20000, second.end(), "the end after the driver was killed");
    await within(1000, second.end(), "the second end after the driver was killed");
    await ended(orphan, "the end of the program the killed driver left behind");
  } finally {
    await first.end();
    await second?.end();
  }
});

test("clickButton waits for a button that comes later and names one that never comes", async () => {
  const app = await startSession();
  try {
    await app.waitReady();
    await app.execute(`setTimeout(() => {
      const b = document.createElement("button");
      b.textContent = "Arrives Late";
      b.onclick = () => { window.__clicked = true; };
      document.body.append(b);
    }, 1500); return null;`);
    await app.clickButton("Arrives Late");
    assert.equal(await app.execute("return window.__clicked === true;"), true);

    const started = Date.now();
    await assert.rejects(app.clickButton("Never There", 1000), /no button Never There within 1000 ms/);
    assert.ok(Date.now() - started < 5000);
  } finally {
    await app.end();
  }
});

test("a private display stops when asked twice", async () => {
  const screen = await privateDisplay();
  await within(20000, screen.stop(), "the first stop");
  await within(1000, screen.stop(), "the second stop");
});

test("a test that does not end fails by its name at its limit, and the file goes on", () => {
  const dir = tempDir("brindlemar-harness-");
  const file = path.join(dir, "hangs.test.mjs");
  // "Never" is 8 s here, so that the file's process still ends by itself after its limit.
  writeFileSync(file, `import { test } from "node:test";
    test("never ends", () => new Promise((resolve) => setTimeout(resolve, 8000)));
    test("runs after it", () => {});`);
  const run = spawnSync(process.execPath, ["--import", path.join(here, "support/test_limits.mjs"), "--test", file], {
    encoding: "utf8",
    // Run as a runner of its own, not as the child of the runner running this file.
    env: { ...process.env, NODE_TEST_CONTEXT: undefined, WEB_TEST_LIMIT_MS: "1000" },
    timeout: 30000,
  });
  assert.equal(run.signal, null, "the run ended by itself");
  assert.notEqual(run.status, 0);
  assert.match(run.stdout, /not ok 1 - never ends\n\s+---[\s\S]*test timed out after 1000ms/);
  assert.match(run.stdout, /ok 2 - runs after it/);
});
