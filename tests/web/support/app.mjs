// Drives the real window: WebKitWebDriver starts build/brindlemar with --automation, and the
// tests talk to the driver with plain fetch. Also helpers for running the program directly.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { accessibilityFindings, inEachTheme } from "./axe.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const binary = process.env.BRINDLEMAR_BINARY ?? path.join(root, "build/brindlemar");
export const artifacts = path.join(root, "build/web-test-artifacts");

export function tempDir(prefix = "brindlemar-web-") {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(check, { timeout = 10000, interval = 50, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// One driver and one session: the program with its own data directory and plug-in files.
export async function startSession({ dataHome = tempDir(), answers = [], env = {} } = {}) {
  const files = tempDir("brindlemar-plugins-");
  const script = path.join(files, "dialogs.json");
  const record = path.join(files, "record.jsonl");
  writeFileSync(script, JSON.stringify(answers));
  // Test files run side by side, each with its own driver: a port found free may be taken by
  // another file's driver before this one binds it, and then this driver ends; so try again.
  let driver;
  let driverErr = "";
  let base;
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    driverErr = "";
    driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
      stdio: ["ignore", "ignore", "pipe"],
    });
    driver.stderr.on("data", (d) => (driverErr += d));
    base = `http://127.0.0.1:${port}`;
    const candidate = driver;
    const ready = await waitFor(async () => {
      if (candidate.exitCode !== null || candidate.signalCode !== null) return "ended";
      try {
        return (await fetch(`${base}/status`)).ok ? "ready" : false;
      } catch {
        return false;
      }
    }, { what: "WebKitWebDriver" });
    if (ready === "ready" && driver.exitCode === null) break;
    if (attempt === 5) throw new Error(`WebKitWebDriver did not start: ${driverErr}`);
  }

  async function call(method, route, body) {
    const response = await fetch(`${base}${route}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  const created = await call("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": {
          binary,
          args: ["--automation", "--dialog-script", script, "--plugin-log", record],
        },
      },
    },
  }).catch((e) => {
    driver.kill();
    throw new Error(`${e.message}\n${driverErr}`);
  });
  const id = created.sessionId;
  const s = (route) => `/session/${id}${route}`;

  const session = {
    dataHome,
    call,
    // Waits until the new document has replaced the old one, so later checks never see the old page.
    async navigate(url) {
      await call("POST", s("/execute/sync"), { script: "window.__leaving = true; return null;", args: [] }).catch(() => {});
      const result = await call("POST", s("/url"), { url });
      await waitFor(async () => (await session.execute("return window.__leaving !== true;")) === true,
        { what: `the document at ${url}` });
      return result;
    },
    url: () => call("GET", s("/url")),
    title: () => call("GET", s("/title")),
    execute: (script, args = []) => call("POST", s("/execute/sync"), { script, args }),
    // `script` is the body of an async function; its return value is the result.
    run: (body, args = []) =>
      call("POST", s("/execute/async"), {
        script: `const done = arguments[arguments.length - 1];
                 (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
                   .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e, type: typeof e }));`,
        args,
      }),
    find: (css) => call("POST", s("/element"), { using: "css selector", value: css }),
    click: (element) => call("POST", s(`/element/${Object.values(element)[0]}/click`), {}),
    screenshot: () => call("GET", s("/screenshot")),
    windowRect: () => call("GET", s("/window/rect")),
    record: () =>
      existsSync(record)
        ? readFileSync(record, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))
        : [],
    // The start-up gate's view once it has left the loading view: "setup", "lock", "app", ...
    async waitReady() {
      let view = null;
      await waitFor(async () => {
        view = await session.execute(
          "const e = document.querySelector('#root > [data-view]'); return e ? e.dataset.view : null;");
        return view !== null && view !== "loading";
      }, { what: "the start-up gate" });
      return view;
    },
    // Waits for the gate to show `view` (the body of a full-window view carries its name).
    async waitView(view, timeout = 10000) {
      await waitFor(async () => (await session.execute(
        "const e = document.querySelector('#root > [data-view]'); return e ? e.dataset.view : null;")) === view,
      { what: `the ${view} view`, timeout });
    },
    // Text of the first element matching `css`, or null when there is none.
    text: (css) => session.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [css]),
    async waitText(css, expected, timeout = 10000) {
      const matches = (t) => (expected instanceof RegExp ? expected.test(t ?? "") : t === expected);
      let last = null;
      await waitFor(async () => matches((last = await session.text(css))), { what: `${css} to read ${expected}`, timeout })
        .catch((e) => { throw new Error(`${e.message}; it reads ${JSON.stringify(last)}`); });
    },
    // Types as the user does, key by key, into the element matching `css` after emptying it.
    async type(css, text) {
      const el = Object.values(await session.find(css))[0];
      await call("POST", s(`/element/${el}/clear`), {});
      if (text !== "") await call("POST", s(`/element/${el}/value`), { text });
    },
    // Clicks the first button whose text is exactly `label`.
    async clickButton(label) {
      const found = await session.execute(`
        const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
        if (!b) return false;
        b.setAttribute("data-click-target", "1");
        return true;`, [label]);
      if (!found) throw new Error(`no button ${label}`);
      const el = await session.find("[data-click-target]");
      await session.execute("document.querySelector('[data-click-target]').removeAttribute('data-click-target'); return null;");
      await session.click(el);
    },
    // Moves the pointer to a point of the window's viewport, as the mouse does.
    async pointerTo(x, y) {
      await call("POST", s("/actions"), { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x, y }] }] });
    },
    // Presses keys on the focused element as a keyboard does (the browser's own editing runs):
    // WebDriver key codes such as "\uE003" (Backspace) and "\uE017" (Delete) included.
    async keys(text) {
      const actions = [];
      for (const key of text) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
      await call("POST", s("/actions"), { actions: [{ type: "key", id: "keyboard", actions }] });
      await call("DELETE", s("/actions")).catch(() => {});
    },
    // Every screen a test photographs is photographed in both themes (the one it shows as
    // `name`, the other as `name-light` or `name-dark`) and checked for accessibility in each
    // (support/axe.mjs); the check fails after the pictures are saved.
    async saveScreenshot(name) {
      mkdirSync(artifacts, { recursive: true });
      const findings = [];
      const shots = await inEachTheme(session, async (theme) => {
        findings.push(...(await accessibilityFindings(session, name, theme)));
        const shot = pngSize(await session.screenshot());
        return { theme, shot };
      });
      shots.forEach(({ theme, shot }, i) =>
        writeFileSync(path.join(artifacts, i === 0 ? `${name}.png` : `${name}-${theme}.png`), shot.bytes));
      if (findings.length > 0) throw new Error(`accessibility of ${name}:\n${findings.join("\n")}`);
      return shots[0].shot;
    },
    // Calls a command through the bridge as the page does; throws its error text.
    async command(cmd, args = {}) {
      const r = await session.run("return window.__BRINDLEMAR__.invoke(args[0], args[1]);", [cmd, args]);
      if (!r.ok) throw new Error(`${cmd}: ${r.e}`);
      return r.v;
    },
    // Waits until the page has caught up with what it was doing: every command it sent before
    // this call is answered, and so is any it sent on those answers (two round trips through the
    // bridge, which serves one page's commands in order and answers them in order), and what it
    // drew on them is on screen (two frames). A check that something does not happen runs after
    // this wait, which is as long as the page needs to show it and no longer.
    async settled() {
      await session.command("ping");
      await session.command("ping");
      const frames = await session.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
      if (!frames.ok) throw new Error(`the page drew no frames: ${frames.e}`);
    },
    // Closes the window the way the user does, so the program ends by itself.
    async closeWindow() {
      await call("DELETE", s("/window")).catch(() => {});
    },
    // The program the driver started, and the web processes that program started in turn.
    // What the driver and the program it started wrote to standard error so far.
    log: () => driverErr,
    programPid: () => childrenOf(driver.pid).find((c) => c.command === "brindlemar")?.pid ?? null,
    webProcessPids() {
      const program = session.programPid();
      return program === null ? [] : childrenOf(program).filter((c) => c.command === "WebKitWebProces").map((c) => c.pid);
    },
    async end() {
      await call("DELETE", s("")).catch(() => {});
      driver.kill();
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.on("exit", r)));
    },
  };
  return session;
}

// The program started directly (no driver), with its standard error collected.
export function startDirect({ dataHome = tempDir(), env = {}, args = [] } = {}) {
  const child = spawn(binary, args, {
    env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const out = { stderr: "", stdout: "", status: null, child, dataHome };
  child.stderr.on("data", (d) => (out.stderr += d));
  child.stdout.on("data", (d) => (out.stdout += d));
  out.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve((out.status = code ?? signal))));
  return out;
}

// The X window of a process: the toplevel named "Brindlemar" whose _NET_WM_PID is the pid.
// Other tests open and close windows on the same display at the same time, so a window listed
// by the tree query may be gone a moment later: such errors mean "look again".
function quietly(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return null;
  }
}

// The processes whose parent is `pid`, with their command names as the kernel keeps them (cut
// to 15 characters).
export function childrenOf(pid) {
  const listing = quietly("ps", ["-o", "pid=,comm=", "--ppid", String(pid)]) ?? "";
  return listing.split("\n").map((l) => l.trim().match(/^(\d+)\s+(.*)$/)).filter(Boolean)
    .map((m) => ({ pid: Number(m[1]), command: m[2] }));
}

export function windowOf(pid) {
  return windowsOf(pid)[0] ?? null;
}

// Every such toplevel of the process that is on screen (the main window and any message box
// it shows). The toolkit also makes a short-lived 200 x 200 window of its own at start-up, under
// the same name and process but not on screen: only mapped windows are ones the user sees.
export function windowsOf(pid) {
  let tree = null;
  for (let attempt = 0; tree === null && attempt < 10; attempt++) tree = quietly("xwininfo", ["-root", "-tree"]);
  if (tree === null) return [];
  const found = [];
  for (const line of tree.split("\n")) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "Brindlemar": .*?(\d+)x(\d+)\+/);
    if (!m) continue;
    const props = quietly("xprop", ["-id", m[1], "_NET_WM_PID", "WM_NAME", "WM_NORMAL_HINTS"]);
    if (props === null) continue;
    if (!props.includes(`_NET_WM_PID(CARDINAL) = ${pid}\n`)) continue;
    if (Number(m[2]) < 100) continue;  // the client leader window, not the toplevel
    if (!/Map State: IsViewable/.test(quietly("xwininfo", ["-id", m[1]]) ?? "")) continue;
    found.push({ id: m[1], width: Number(m[2]), height: Number(m[3]), props });
  }
  return found;
}

// Asks the window to close as the window manager's close button does (WM_DELETE_WINDOW).
export function requestClose(windowId) {
  execFileSync("python3", [path.join(root, "tests/web/support/close_window.py"), windowId]);
}

// Closes the process's main window as the close button does, looking the window up again when
// the one found has gone in between (the toplevel a process shows first is not always its last).
export async function closeWindowOf(pid) {
  await waitFor(
    () => {
      const window = windowOf(pid);
      if (window === null) return false;
      try {
        requestClose(window.id);
        return true;
      } catch {
        return false;
      }
    },
    { what: "the window to take the close request", timeout: 15000 },
  );
}

export function pngSize(base64) {
  const png = Buffer.from(base64, "base64");
  if (png.subarray(1, 4).toString() !== "PNG") throw new Error("not a PNG");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), bytes: png };
}

// The database of a data home, edited between program starts with the sqlite3 tool.
export function sqlite(dataHome, sql) {
  return execFileSync("sqlite3", [path.join(dataHome, "org.brindlemar.Brindlemar/brindlemar.db"), sql], { encoding: "utf8" });
}

// The text on the display's clipboard, as another program would paste it.
export function clipboardText() {
  return quietly("xclip", ["-o", "-selection", "clipboard"]);
}

// A virtual display of its own, for a check that must see no pointer crossings from the windows
// other tests open and close meanwhile. Resolves with the display name and a stop function.
export function privateDisplay() {
  return new Promise((resolve, reject) => {
    const server = spawn("Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let number = "";
    server.on("error", reject);
    server.stdio[3].on("data", (d) => {
      number += d;
      if (!number.includes("\n")) return;
      const display = `:${number.trim()}`;
      resolve({ display, stop: () => new Promise((r) => (server.exitCode !== null ? r() : (server.on("exit", r), server.kill()))) });
    });
  });
}
