// The page in the real window, driven by WebKitWebDriver: the bridge contract, the served
// document and its policy, navigation, links, dialogs, and storage across a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startSession, artifacts, pngSize, tempDir, waitFor } from "./support/app.mjs";

const dataHome = tempDir();
let app;

before(async () => {
  app = await startSession({
    dataHome,
    answers: ["/tmp/chosen/Family Trust.pdf", null, "/tmp/backup.json"],
    env: { BRINDLEMAR_LOG: "warn", BRINDLEMAR_LOG_STYLE: "never" },
  });
});

after(async () => {
  await app?.end();
});

test("the first screen reaches the back end and the window is 1200 x 800", async () => {
  // A new data directory has no passphrase: the gate read that through the bridge.
  assert.equal(await app.waitReady(), "setup");
  assert.equal(await app.title(), "Brindlemar");
  const rect = await app.windowRect();
  assert.equal(rect.width, 1200);
  assert.equal(rect.height, 800);
  // The style sheet is applied: the set-up screen's white card on its dark background.
  assert.equal(await app.execute("return getComputedStyle(document.querySelector('#root > [data-view] > div')).backgroundColor;"),
    "rgb(255, 255, 255)");
  // The layout has settled after two animation frames.
  await app.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  const shot = pngSize(await app.screenshot());
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, "first-screen.png"), shot.bytes);
  assert.equal(shot.width, 1200);
  assert.equal(shot.height, 800);
});

test("commands resolve with their value and reject with the error text as a plain string", async () => {
  const cases = [
    ["ping", {}, { ok: true, v: "pong" }],
    ["no_such_command", {}, { ok: false, e: "Command no_such_command not found", type: "string" }],
    ["plugin:window|close", {}, { ok: false, e: "Command plugin:window|close not allowed by ACL", type: "string" }],
    ["plugin:window|set_title", { title: "x" }, { ok: false, e: "Command plugin:window|set_title not allowed by ACL", type: "string" }],
    ["plugin:shell|execute", { program: "sh" }, { ok: false, e: "Command plugin:shell|execute not allowed by ACL", type: "string" }],
    ["set_export_reveal", { reveal: "yes" }, {
      ok: false,
      e: 'invalid args `reveal` for command `set_export_reveal`: invalid type: string "yes", expected a boolean',
      type: "string",
    }],
    ["set_export_reveal", { reveal: false }, { ok: true, v: null }],
  ];
  for (const [cmd, args, expected] of cases) {
    const got = await app.run("return window.__BRINDLEMAR__.invoke(args[0], args[1]);", [cmd, args]);
    assert.deepEqual(got, expected, cmd);
  }
  // The same command undecoded: the value's JSON text, and the same rejection.
  assert.deepEqual(await app.run("return window.__BRINDLEMAR__.invokeText('ping', {});"), { ok: true, v: '"pong"' });
  assert.deepEqual(await app.run("return window.__BRINDLEMAR__.invokeText('set_export_reveal', { reveal: false });"),
    { ok: true, v: "null" });
  assert.deepEqual(await app.run("return window.__BRINDLEMAR__.invokeText('no_such_command', {});"),
    { ok: false, e: "Command no_such_command not found", type: "string" });
  // The refused window command changed nothing.
  assert.equal(await app.title(), "Brindlemar");
  assert.equal((await app.windowRect()).width, 1200);
  // The bridge global cannot be replaced by a page script.
  assert.equal(await app.execute("try { window.__BRINDLEMAR__ = null; } catch (e) {} return typeof window.__BRINDLEMAR__.invoke;"), "function");
  assert.equal(await app.execute("try { window.__BRINDLEMAR__.invokeText = null; } catch (e) {} return typeof window.__BRINDLEMAR__.invokeText;"), "function");
  assert.equal(await app.execute("return Object.isFrozen(window.__BRINDLEMAR__);"), true);
});

test("a reply reaches the page whole and unchanged, at any length and in any script", async () => {
  // The error text names the command, so the reply carries back whatever the name held.
  const names = [
    "é—😀",
    "ascii ".repeat(400000),
    "Trust ⚖ ".repeat(200000) + "end",
    "x".repeat(1 << 20) + "ü",
  ];
  for (const name of names) {
    const got = await app.run(`const e = await window.__BRINDLEMAR__.invoke(args[0], {}).catch((e) => e);
      return [typeof e, e === "Command " + args[0] + " not found", e.length];`, [name]);
    assert.deepEqual(got, { ok: true, v: ["string", true, name.length + 18] }, `a name of ${name.length} characters`);
  }
});

test("every route address serves the document, with the style sheet under the content-security policy", async () => {
  for (const route of ["/trusts/abc", "/settings", "/trust/1/amendments/2"]) {
    await app.navigate(`app://localhost${route}`);
    assert.equal(await app.waitReady(), "setup", route);
    assert.match(await app.execute("return getComputedStyle(document.body).fontFamily;"), /ui-sans-serif/, route);
  }
  const fetched = await app.run(`
    const doc = await fetch("/assets/missing.js");
    const root = await fetch("/");
    const css = await fetch(document.querySelector("link[rel=stylesheet]").href);
    return { missing: (await doc.text()).includes('<div id="root">'), csp: root.headers.get("content-security-policy"),
             cssType: css.headers.get("content-type") };`);
  assert.equal(fetched.ok, true);
  assert.equal(fetched.v.missing, true);
  assert.match(fetched.v.csp, /script-src 'self'/);
  assert.match(fetched.v.cssType, /^text\/css/);
  // An inline script is refused by the policy.
  const inline = await app.run(`
    const refused = new Promise((r) => document.addEventListener("securitypolicyviolation", (e) => r(e.violatedDirective), { once: true }));
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true";
    document.head.append(s);
    return [await refused, window.__inlineRan === true];`);
  assert.equal(inline.ok, true);
  assert.match(inline.v[0], /^script-src/);
  assert.equal(inline.v[1], false);
});

// The page build's output, as Vite wrote it beside the program.
const pageBuild = path.join(path.dirname(new URL(import.meta.url).pathname), "../../build/web-dist");

test("the window serves every file of the page build whole, each script as a script", async () => {
  const files = readdirSync(pageBuild, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(pageBuild, path.join(entry.parentPath ?? entry.path, entry.name)));
  // The start-up script, the screens' script it loads, and the routed screens at least.
  assert.ok(files.filter((f) => f.endsWith(".js")).length >= 3, files.join(", "));
  for (const file of files) {
    const served = await app.run(`
      const reply = await fetch(${JSON.stringify(`/${file}`)});
      return { status: reply.status, type: reply.headers.get("content-type"), text: await reply.text() };`);
    assert.equal(served.ok, true, file);
    assert.equal(served.v.status, 200, file);
    assert.equal(served.v.text, readFileSync(path.join(pageBuild, file), "utf8"), file);
    if (file.endsWith(".js")) assert.match(served.v.type, /^text\/javascript/, file);
  }
});

test("a page script cannot take the window to another origin or open new windows", async () => {
  await app.navigate("app://localhost/");
  await app.waitReady();
  // Each refusal is logged by the window; the checks wait for those lines.
  const refusals = () => app.log().split("Refused a navigation away from the application").length - 1;
  const before = refusals();
  await app.execute("window.location.href = 'https://example.com/'; return null;");
  await waitFor(() => refusals() === before + 1, { what: "the refused navigation" });
  assert.match(await app.url(), /^app:\/\/localhost\//);
  assert.equal(await app.execute("return window.open('https://example.com/') === null;"), true);
  // A frame from elsewhere is refused by the page's policy before any navigation starts.
  const frame = await app.run(`
    const refused = new Promise((r) => document.addEventListener("securitypolicyviolation", (e) => r(e.blockedURI), { once: true }));
    const f = document.createElement('iframe'); f.src = 'https://example.com/'; document.body.append(f);
    return await refused;`);
  assert.deepEqual(frame, { ok: true, v: "https://example.com" });
  assert.match(await app.url(), /^app:\/\/localhost\//);
  assert.equal(await app.waitReady(), "setup");
});

test("links with target _blank open through the shell plug-in, others are refused", async () => {
  await app.execute(`
    for (const [id, href] of [["web", "https://example.com/help"], ["mail", "mailto:someone@example.com"], ["file", "file:///etc/passwd"]]) {
      const a = document.createElement("a");
      a.id = id; a.href = href; a.target = "_blank"; a.textContent = id;
      a.style.display = "block";
      document.body.prepend(a);
    }
    return null;`);
  for (const id of ["web", "mail", "file"]) await app.click(await app.find(`#${id}`));
  const shellOpens = () => app.record().filter((r) => r.command === "plugin:shell|open");
  await waitFor(() => shellOpens().length >= 2, { what: "the two links opened" });
  // A third open would have been recorded by the time the page has settled.
  await app.settled();
  const opened = app.record().filter((r) => r.command === "plugin:shell|open").map((r) => r.path);
  assert.deepEqual(opened, ["https://example.com/help", "mailto:someone@example.com"]);
  assert.match(await app.url(), /^app:\/\/localhost\//);
  const refused = await app.run("return window.__BRINDLEMAR__.invoke('plugin:shell|open', { path: '/etc/passwd' });");
  assert.equal(refused.ok, false);
  assert.match(refused.e, /does not match the pattern/);
});

test("the file dialogs answer with the chosen path or null and get the page's options", async () => {
  const options = { title: "Export Terms as PDF", defaultPath: "Family Trust.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] };
  const save = (o) => app.run("return window.__BRINDLEMAR__.invoke('plugin:dialog|save', { options: Object.freeze(args[0]) });", [o]);
  assert.deepEqual(await save(options), { ok: true, v: "/tmp/chosen/Family Trust.pdf" });
  assert.deepEqual(await save(options), { ok: true, v: null });
  const open = await app.run("return window.__BRINDLEMAR__.invoke('plugin:dialog|open', { options: { title: 'Import Backup', multiple: false, filters: [{ name: 'JSON', extensions: ['json'] }] } });");
  assert.deepEqual(open, { ok: true, v: "/tmp/backup.json" });
  const dialogs = app.record().filter((r) => r.command.startsWith("plugin:dialog|"));
  assert.equal(dialogs.length, 3);
  assert.deepEqual(dialogs[0].options, { ...options, multiple: false });
  assert.equal(dialogs[2].command, "plugin:dialog|open");
  assert.equal(dialogs[2].options.title, "Import Backup");
});

test("local storage survives closing and restarting the program", async () => {
  await app.execute("localStorage.setItem('brindlemar-settings', JSON.stringify({ state: { darkMode: true, autoSave: false }, version: 0 })); return null;");
  await app.closeWindow();
  await app.end();
  app = await startSession({ dataHome });
  await app.waitReady();
  const stored = await app.execute("return localStorage.getItem('brindlemar-settings');");
  assert.deepEqual(JSON.parse(stored), { state: { darkMode: true, autoSave: false }, version: 0 });
});
