// Drives the real window: WebKitWebDriver starts build/brindlemar with --automation, and the
// tests talk to the driver with plain fetch. Also helpers for running the program directly.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { accessibilityFindings, inEachTheme } from "./axe.mjs";
import { DOM_HELPERS } from "./page_helpers.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const binary = process.env.BRINDLEMAR_BINARY ?? path.join(root, "build/brindlemar");
export const artifacts = path.join(root, "build/web-test-artifacts");

export function tempDir(prefix = "brindlemar-web-") {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The passphrase the window tests set and unlock with.
export const TEST_PASSPHRASE = "Correct-Horse-Battery-9";

// The driver's answer when what the page handed back for a script is not JSON. The page's script
// proxy hands back the value a script's promise rejects with as the result itself when that value
// is not an object: a script that throws or rejects with a plain string (as the bridge's errors
// are) reads as this, not as its error. A page too busy to answer the driver in time reads as
// this as well. A poll asks again; an action that changes the page must not simply be repeated.
export const UNREADABLE_RESULT = "Could not parse script result";
export const isUnreadable = (e) => String(e?.message).includes(UNREADABLE_RESULT);

// The start-up gate's view: the name the body of a full-window view carries.
const VIEW_SCRIPT = "const e = document.querySelector('#root > [data-view]'); return e ? e.dataset.view : null;";

// A page script's limit, and how long finding an element waits for it.
const SCRIPT_MS = 30000;
const FIND_MS = 10000;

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

// The longest any one request to the driver may take. Scripts the page runs are bounded below it
// by the session's script time limit, so a request that takes longer means a stuck driver or page.
export const DRIVER_CALL_MS = 60000;
// How long a program or server is given to end once asked to.
export const EXIT_MS = 15000;

// Whether a child process has ended (by itself or by a signal).
export const hasEnded = (child) => child.exitCode !== null || child.signalCode !== null;

// Resolves with the child's status (its exit code, or the signal's name) once it has ended, and
// fails when it has not ended within `timeout`.
export function exitOf(child, { timeout = EXIT_MS, what = "the process" } = {}) {
  if (hasEnded(child)) return Promise.resolve(child.exitCode ?? child.signalCode);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.off("exit", onExit);
      reject(new Error(`${what} did not end within ${timeout} ms`));
    }, timeout);
    const onExit = (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    };
    child.once("exit", onExit);
  });
}

// Ends a child: SIGTERM, then SIGKILL if it is still there after `grace`. Returns at once for a
// child that has already ended, so it may be called any number of times.
export async function stopChild(child, { grace = 5000, what = "the process" } = {}) {
  if (hasEnded(child)) return;
  child.kill("SIGTERM");
  try {
    await exitOf(child, { timeout: grace, what });
  } catch {
    child.kill("SIGKILL");
    await exitOf(child, { timeout: EXIT_MS, what });
  }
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

// Sessions not yet ended. A test that fails before its end leaves one; it must not keep the file's
// process alive (its driver and the driver's pipe do not hold the event loop), and it ends with
// the process.
const unended = new Set();
process.on("exit", () => {
  for (const leftover of unended) leftover();
});

// One driver and one session: the program with its own data directory and plug-in files.
export async function startSession({ dataHome = tempDir(), answers = [], env = {}, retries = 2 } = {}) {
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
    let ready;
    try {
      ready = await waitFor(async () => {
        if (candidate.exitCode !== null || candidate.signalCode !== null) return "ended";
        try {
          return (await fetch(`${base}/status`, { signal: AbortSignal.timeout(2000) })).ok ? "ready" : false;
        } catch {
          return false;
        }
      }, { what: "WebKitWebDriver" });
    } catch (e) {
      // A driver that never answered would keep the test file's process alive.
      await stopChild(candidate, { what: "WebKitWebDriver" });
      throw new Error(`${e.message}\n${driverErr}`);
    }
    if (ready === "ready" && driver.exitCode === null) break;
    await stopChild(candidate, { what: "WebKitWebDriver" });
    if (attempt === 5) throw new Error(`WebKitWebDriver did not start: ${driverErr}`);
  }

  // Every request carries a time limit, so a driver that stops answering fails the step by name.
  async function call(method, route, body, { timeout = DRIVER_CALL_MS } = {}) {
    let json;
    let response;
    try {
      response = await fetch(`${base}${route}`, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeout),
      });
      json = await response.json();
    } catch (e) {
      if (e.name === "TimeoutError") throw new Error(`${method} ${route}: no answer from the driver within ${timeout} ms`);
      throw e;
    }
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  let created;
  try {
    created = await call("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          // A page script is given SCRIPT_MS before the driver answers with an error, well within
          // one request's limit; finding an element waits up to FIND_MS for it to appear.
          timeouts: { script: SCRIPT_MS, implicit: FIND_MS, pageLoad: SCRIPT_MS },
          "webkitgtk:browserOptions": {
            binary,
            args: ["--automation", "--dialog-script", script, "--plugin-log", record],
          },
        },
      },
    });
  } catch (e) {
    // The program the driver started is looked up before the driver goes (it has no parent to be
    // found under after that) and ended too: left running, it holds the driver's error pipe open
    // and the test file's process with it, until the file's time limit.
    const started = childrenOf(driver.pid).find((c) => c.command === "brindlemar")?.pid ?? null;
    await stopChild(driver, { what: "WebKitWebDriver" });
    if (started !== null) {
      try {
        process.kill(started, "SIGKILL");
      } catch {
        // already gone
      }
    }
    // The inspector port the driver gives the program, free when the driver looked, may be taken
    // by another file's program before this one binds it; the session then never starts. So
    // start again, as for the driver's own port.
    if (retries > 0 && driverErr.includes("Address already in use")) {
      return startSession({ dataHome, answers, env, retries: retries - 1 });
    }
    throw new Error(`${e.message}\n${driverErr}`);
  }
  const id = created.sessionId;
  let ending = null;
  driver.unref();
  driver.stderr.unref();
  const s = (route) => `/session/${id}${route}`;

  const session = {
    dataHome,
    call,
    // Waits until the new document has replaced the old one, so later checks never see the old page.
    async navigate(url) {
      await call("POST", s("/execute/sync"), { script: "window.__leaving = true; return null;", args: [] }).catch(() => {});
      const result = await call("POST", s("/url"), { url });
      await waitFor(async () => (await session.read("return window.__leaving !== true;")) === true,
        { what: `the document at ${url}` });
      return result;
    },
    url: () => call("GET", s("/url")),
    title: () => call("GET", s("/title")),
    execute: (script, args = []) => call("POST", s("/execute/sync"), { script, args }),
    // A script that only reads the page: one whose answer the driver could not read (a page busy
    // on a loaded machine) is simply asked again.
    async read(script, args = [], { timeout = FIND_MS } = {}) {
      let value;
      await waitFor(async () => {
        try {
          value = await session.execute(script, args);
          return true;
        } catch (e) {
          if (isUnreadable(e)) return false;
          throw e;
        }
      }, { what: "an answer the driver can read", timeout });
      return value;
    },
    // Runs `body` (a script's body) in the page exactly once, however often the driver has to be
    // asked before an answer can be read: the run is tagged, a repeat of the tag finds the mark of
    // the run before it and does nothing. A plain value thrown is thrown as an Error, so a failure
    // is read as the failure it is. Returns what the run returned (a repeat returns true).
    async once(body, args = [], { timeout = FIND_MS } = {}) {
      const tag = `once-${++onceRuns}`;
      const script = `const once = (window.__once ??= new Set());
        if (once.has(arguments[arguments.length - 1])) return true;
        once.add(arguments[arguments.length - 1]);
        try {
          return await (async () => { ${body} })();
        } catch (e) {
          throw e instanceof Error ? e : new Error(typeof e === "string" ? e : JSON.stringify(e));
        }`;
      // Asked again like a read: the tag makes a repeat change nothing.
      return session.read(script, [...args, tag], { timeout });
    },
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
    setWindowRect: (rect) => call("POST", s("/window/rect"), rect),
    record: () =>
      existsSync(record)
        ? readFileSync(record, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))
        : [],
    // The start-up gate's view once it has left the loading view: "setup", "lock", "app", ...
    async waitReady(timeout = 30000) {
      let view = null;
      await waitFor(async () => {
        view = await session.read(VIEW_SCRIPT);
        return view !== null && view !== "loading";
      }, { what: "the start-up gate", timeout });
      return view;
    },
    // Waits for the gate to show `view` (the body of a full-window view carries its name).
    async waitView(view, timeout = 10000) {
      await waitFor(async () => (await session.read(VIEW_SCRIPT)) === view, { what: `the ${view} view`, timeout });
    },
    // Text of the first element matching `css`, or null when there is none.
    text: (css) => session.read("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", [css]),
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
    // The lock screen answered with the passphrase: waits for the screen, unlocks, and waits for
    // the dashboard.
    async unlock(passphrase = TEST_PASSPHRASE) {
      const poll = (body, what, args = []) =>
        waitFor(() => session.read(`${DOM_HELPERS}\n${body}`, args), { what, timeout: 20000 });
      await poll("return !!$(\"input[type='password']\") && byText('button', 'Unlock') !== undefined;", "the lock screen");
      await session.once(`${DOM_HELPERS}\ntypeInto("input[type='password']", arguments[0]); click('button', 'Unlock'); return true;`, [passphrase]);
      await poll("return $(\"[data-testid='page-title']\")?.textContent === 'Dashboard';", "the dashboard");
    },
    // Clicks the first button whose text is exactly `label`, once there is one (within `timeout`).
    async clickButton(label, timeout = FIND_MS) {
      // Marking the button again changes nothing, so the search is asked again like a read.
      await waitFor(() => session.read(`
        const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
        if (!b) return false;
        b.setAttribute("data-click-target", "1");
        return true;`, [label]), { what: `a button ${label}`, timeout })
        .catch(() => { throw new Error(`no button ${label} within ${timeout} ms`); });
      const el = await session.find("[data-click-target]");
      await session.read("document.querySelector('[data-click-target]').removeAttribute('data-click-target'); return null;");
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
    // Presses the keys together, as a shortcut is (Control and End), and lets them go in reverse.
    async chord(...keys) {
      const actions = [...keys.map((value) => ({ type: "keyDown", value })),
        ...keys.reverse().map((value) => ({ type: "keyUp", value }))];
      await call("POST", s("/actions"), { actions: [{ type: "key", id: "keyboard", actions }] });
      await call("DELETE", s("/actions")).catch(() => {});
    },
    // Clicks into the text editor field matching `css` and takes its caret to the start or the
    // end of the text with the keyboard, as the user does.
    async caretInEditor(css, where = "end") {
      await session.click(await session.find(`${css} [contenteditable='true']`));
      await session.chord("\uE009", where === "end" ? "\uE010" : "\uE011");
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
      // A ping changes nothing, so one whose answer could not be read is simply sent again.
      const ping = () => waitFor(() => session.command("ping").then(() => true, (e) => {
        if (isUnreadable(e)) return false;
        throw e;
      }), { what: "the page's answer to a ping" });
      await ping();
      await ping();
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
      return program === null ? [] : webProcessesOf(program);
    },
    // Ends the session, the driver and the program it started. Returns at once when the session
    // has already been ended (a test's own end and then the file's `after` hook).
    end() {
      ending ??= (async () => {
        // Looked up before the driver goes: a program whose driver has died has no parent to be
        // found under, so the one seen at the start stands in.
        const program = session.programPid() ?? startedProgram;
        const pages = program === null ? [] : webProcessesOf(program);
        unended.delete(killLeftovers);
        if (!hasEnded(driver)) await call("DELETE", s(""), undefined, { timeout: EXIT_MS }).catch(() => {});
        await stopChild(driver, { what: "WebKitWebDriver" });
        // A driver that could not end its session leaves the program behind.
        for (const pid of [program, ...pages]) {
          if (pid === null) continue;
          try {
            process.kill(pid, "SIGKILL");
          } catch {
            // already gone
          }
        }
      })();
      return ending;
    },
  };
  const startedProgram = session.programPid();
  const killLeftovers = () => {
    for (const pid of [driver.pid, startedProgram]) {
      try {
        if (pid !== null) process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
  };
  unended.add(killLeftovers);
  return session;
}

let onceRuns = 0;

// A session on its own data folder (or the one given) whose page shows the dashboard: the
// passphrase set through the bridge, the page loaded again (it then opens on the lock screen)
// and unlocked with it.
export async function startUnlocked({ passphrase = TEST_PASSPHRASE, ...options } = {}) {
  const app = await startSession(options);
  try {
    await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
    await app.command("set_passphrase", { passphrase });
    await app.navigate("app://localhost/");
    await app.unlock(passphrase);
  } catch (e) {
    await app.end();
    throw e;
  }
  return app;
}

const webProcessesOf = (program) =>
  childrenOf(program).filter((c) => c.command === "WebKitWebProces").map((c) => c.pid);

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
  // The status once the program has ended, or a failure when it has not within `timeout`.
  out.waitExit = (timeout = EXIT_MS) => exitOf(child, { timeout, what: `${path.basename(binary)} ${args.join(" ")}`.trim() });
  return out;
}

// The limit of one run of a small tool (ps, xwininfo, xprop, sqlite3, ...).
const TOOL_MS = 30000;

// The X window of a process: the toplevel named "Brindlemar" whose _NET_WM_PID is the pid.
// Other tests open and close windows on the same display at the same time, so a window listed
// by the tree query may be gone a moment later: such errors mean "look again".
function quietly(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], timeout: TOOL_MS });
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
// `title` picks the toplevels by their title (a message box may carry one of its own).
export function windowsOf(pid, title = "Brindlemar") {
  let tree = null;
  for (let attempt = 0; tree === null && attempt < 10; attempt++) tree = quietly("xwininfo", ["-root", "-tree"]);
  if (tree === null) return [];
  const found = [];
  for (const line of tree.split("\n")) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "(.*?)": .*?(\d+)x(\d+)\+/);
    if (!m || m[2] !== title) continue;
    m.splice(2, 1);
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
  execFileSync("python3", [path.join(root, "tests/web/support/close_window.py"), windowId], { timeout: TOOL_MS });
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
    { what: "the window to take the close request", timeout: 60000 },
  );
}

export function pngSize(base64) {
  const png = Buffer.from(base64, "base64");
  if (png.subarray(1, 4).toString() !== "PNG") throw new Error("not a PNG");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), bytes: png };
}

// The database of a data home, edited between program starts with the sqlite3 tool.
export function sqlite(dataHome, sql) {
  return execFileSync("sqlite3", [path.join(dataHome, "org.brindlemar.Brindlemar/brindlemar.db"), sql], { encoding: "utf8", timeout: TOOL_MS });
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
    const timer = setTimeout(() => {
      server.kill("SIGKILL");
      reject(new Error(`Xvfb named no display within ${EXIT_MS} ms`));
    }, EXIT_MS);
    server.on("error", (e) => {
      clearTimeout(timer);
      reject(e);
    });
    server.stdio[3].on("data", (d) => {
      number += d;
      if (!number.includes("\n")) return;
      clearTimeout(timer);
      const display = `:${number.trim()}`;
      resolve({ display, stop: () => stopChild(server, { what: "Xvfb" }) });
    });
  });
}
