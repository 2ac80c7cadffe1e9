// One program per data folder: a second start on the folder of a running window says so in a
// message box and on standard error, and ends once the box is closed; the first window goes on.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { startSession, startDirect, tempDir, waitFor, windowOf, requestClose } from "./support/app.mjs";

test("a second start on the same data folder shows why in a message box and exits; the first still answers", async () => {
  const dataHome = tempDir();
  const app = await startSession({ dataHome });
  let second = null;
  try {
    assert.equal(await app.waitReady(), "setup");
    second = startDirect({ dataHome });
    const folder = path.join(dataHome, "org.brindlemar.Brindlemar");
    const text = `Another Brindlemar process is already using the data folder "${folder}"`;
    await waitFor(() => second.stderr.includes(text), { what: "the refusal on standard error", timeout: 15000 });
    assert.equal(second.stderr, `${text}\n`);

    // The message box stays until the user closes it; the program then ends with a failure status.
    const box = await waitFor(() => windowOf(second.child.pid), { what: "the message box", timeout: 15000 });
    assert.equal(second.status, null);
    requestClose(box.id);
    assert.equal(await second.waitExit(), 1);

    const got = await app.run("return window.__BRINDLEMAR__.invoke('ping', {});");
    assert.deepEqual(got, { ok: true, v: "pong" });
  } finally {
    second?.child.kill("SIGKILL");
    await app.end();
  }
});
