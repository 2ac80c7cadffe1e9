// The page's cases of `make bench`, in the real window against the real back end: each a scaling
// ratio, the same work on a large data folder ("ours") against a small one ("baseline"), both
// programs running side by side in one run, the pairs alternating which goes first, the ratio
// the median of the pair ratios. Prints, like brindlemar-bench, the method line and then
// "<case> ours=<median> baseline=<median> ratio=<median> (min, max) limit <ceiling> ok|OVER".
// Times are taken inside the page (performance.now) from the action until the page holds and has
// laid out its result, so the driver's round trips are not part of them. Each program runs on a
// virtual display of its own. Exits 1 when a case failed or is over.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { privateDisplay, sqlite, startSession, tempDir, waitFor } from "../../tests/web/support/app.mjs";
import { createDataFile, seedBeneficiaries, seededName, seedTrusts } from "../../tests/web/support/seed.mjs";

const PASSPHRASE = "Correct-Horse-Battery-9";
const WARMUPS = Number(process.env.PAGE_BENCH_WARMUPS ?? 2);
// A window's figures scatter with its frames and timers (a pair's ratio runs from below 1 to
// above 3): enough pairs that their median stands still from one run to the next.
const PAIRS = Number(process.env.PAGE_BENCH_PAIRS ?? 15);
// Each run's figure on standard error as well.
const VERBOSE = process.env.PAGE_BENCH_VERBOSE === "1";
// Only the cases whose names hold this text.
const ONLY = process.env.PAGE_BENCH_ONLY ?? "";

// Waits for `done()` to hold, looking again after each task the page runs, then lays the page
// out (the work a frame would do before painting it). Frames are not waited for: under the
// virtual display they come at a throttled rate that would stand in for the page's own work.
const PAGE_HELPERS = `
const $ = (css, root = document) => root.querySelector(css);
const $$ = (css, root = document) => Array.from(root.querySelectorAll(css));
const nextTask = () => new Promise((r) => setTimeout(r, 0));
// Within the driver's limit for one script, so a result that never comes is named.
const until = async (done, limit = 25000) => {
  const end = performance.now() + limit;
  while (!done()) {
    if (performance.now() > end) throw new Error("the page did not show " + done.toString() + " within " + limit + " ms at " + location.pathname);
    await nextTask();
  }
  void document.body.offsetHeight;
};
const go = (route) => { history.pushState(null, "", route); dispatchEvent(new PopStateEvent("popstate")); };
const setField = (e, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(e, value);
  e.dispatchEvent(new Event("input", { bubbles: true }));
};
const titles = () => $$(".trust-card h3").map((h) => h.textContent);
`;

// Each program on a display of its own: a window that another covers draws its frames slowly.
async function openApp(dataHome, label) {
  const screen = await privateDisplay();
  displays.push(screen);
  // Warnings logged, so that a page that stops is named (below).
  const app = await startSession({
    dataHome,
    env: { DISPLAY: screen.display, BRINDLEMAR_LOG: "warn", BRINDLEMAR_LOG_STYLE: "never" },
  });
  await waitFor(() => app.execute("return !!window.__BRINDLEMAR__;"), { what: "the bridge" });
  // The driver's scripts are no input: at the default five minutes the inactivity lock would
  // close the screens half-way through the run. Set while nothing is locked yet; the page reads
  // it when it loads.
  await app.command("set_inactivity_timeout", { minutes: 60 });
  await app.command("set_passphrase", { passphrase: PASSPHRASE });
  await app.navigate("app://localhost/");
  await waitFor(() => app.execute("return !!document.querySelector(\"input[type='password']\");"), { what: "the lock screen" });
  await app.type("input[type='password']", PASSPHRASE);
  await app.clickButton("Unlock");
  await waitFor(() => app.execute("return document.querySelector(\"[data-testid='page-title']\")?.textContent === 'Dashboard';"),
    { what: "the dashboard", timeout: 60000 });
  const run = async (body, args = []) => {
    // An error thrown in the page reaches the driver as its text.
    const r = await app.run(`${PAGE_HELPERS}\ntry {\n${body}\n} catch (e) { throw String(e?.message ?? e); }`, args);
    if (!r.ok) throw new Error(`${label}: ${typeof r.e === "string" ? r.e : JSON.stringify(r.e)}`);
    return r.v;
  };
  return { app, run };
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
};

// Warm-ups, then pairs in alternating order; `measure(side)` resolves with one run's figure.
async function scaling(name, method, limit, unit, measure) {
  if (!name.includes(ONLY)) return true;
  console.log(`${name.padEnd(17)} method: ${method}; ${WARMUPS} warm-ups, ${PAIRS} pairs in alternating order, median of the pair ratios`);
  try {
    for (let i = 0; i < WARMUPS; i++) {
      await measure("large");
      await measure("small");
    }
    const large = [];
    const small = [];
    const ratios = [];
    for (let pair = 0; pair < PAIRS; pair++) {
      const order = pair % 2 === 0 ? ["large", "small"] : ["small", "large"];
      const got = {};
      for (const side of order) {
        got[side] = await measure(side);
        if (VERBOSE) console.error(`${name} ${side} ${got[side]}`);
      }
      if (!(got.small > 0)) throw new Error("the baseline measured 0");
      large.push(got.large);
      small.push(got.small);
      ratios.push(got.large / got.small);
    }
    const ratio = median(ratios);
    const ok = ratio <= limit;
    const f = (v) => (unit === "ms" ? `${v.toFixed(3)}ms` : `${(v / 1048576).toFixed(1)}MiB`);
    console.log(`${name.padEnd(17)} ours=${f(median(large))} baseline=${f(median(small))} ratio=${ratio.toFixed(3)} ` +
      `(min ${Math.min(...ratios).toFixed(3)}, max ${Math.max(...ratios).toFixed(3)}) limit ${limit.toFixed(2)} ${ok ? "ok" : "OVER"}`);
    return ok;
  } catch (e) {
    console.log(`${name.padEnd(17)} FAILED: ${e.message}`);
    // A page whose web process ended ends the driver's session too; the program's log says why.
    for (const [which, side] of Object.entries(sides))
      for (const line of side.app.log().split("\n").filter((l) => l.includes("The page stopped")))
        console.log(`${name.padEnd(17)} ${which === "large" ? "ours" : "baseline"}: ${line.trim()}`);
    return false;
  }
}

// The web processes' resident memory of a program, in bytes.
function residentBytes(app) {
  let total = 0;
  for (const pid of app.webProcessPids()) {
    const status = readProc(pid);
    const m = status.match(/^VmRSS:\s+(\d+) kB/m);
    if (m) total += Number(m[1]) * 1024;
  }
  return total;
}
const readProc = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/status`, "utf8");
  } catch {
    return "";
  }
};

// A text of about `bytes` bytes, paragraph after paragraph, as a long trust document reads.
function termsOf(bytes) {
  const paragraph = "The Trustee shall hold, manage and distribute the trust estate for the benefit of the " +
    "beneficiaries named in this agreement, with the powers and duties set out below.\n\n";
  let text = "";
  for (let n = 1; text.length < bytes; n++) text += `ARTICLE ${n}\n\n${paragraph}`;
  return text.slice(0, bytes);
}

// One data folder: `trusts` trusts; the newest holds `heirs` beneficiaries and terms of `termsBytes`.
function folder(trusts, heirs, termsBytes) {
  const home = tempDir("brindlemar-page-bench-");
  createDataFile(home);
  seedTrusts(home, trusts);
  seedBeneficiaries(home, `trust-${trusts}`, heirs);
  const file = path.join(home, "terms.txt");
  writeFileSync(file, termsOf(termsBytes));
  sqlite(home, `UPDATE trusts SET terms = CAST(readfile('${file}') AS TEXT) WHERE id = 'trust-${trusts}';`);
  return { home, trusts, heirs };
}

const sides = {};
const displays = [];
let ok = true;
try {
  const large = folder(5000, 500, 1 << 20);
  const small = folder(50, 5, 1 << 10);
  sides.large = { ...large, ...(await openApp(large.home, "ours")) };
  sides.small = { ...small, ...(await openApp(small.home, "baseline")) };

  // The trust list: entering it from the dashboard until its first cards are drawn, the name sort
  // until the list starts with the first name, and one search key until only its matches show.
  const trustList = async (which) => {
    const side = sides[which];
    await side.run(`go("/"); await until(() => $("[data-screen='dashboard'] ul, [data-screen='dashboard'] p") !== null); return true;`);
    return side.run(`
      const [first, key, found] = args;
      const t0 = performance.now();
      go("/trusts");
      await until(() => $(".trust-card") !== null);
      const button = $$("button").find((b) => b.textContent.trim().startsWith("Name"));
      button.click();
      await until(() => titles()[0] === first);
      setField($("input[placeholder='Search by name...']"), key);
      await until(() => $(".trust-card")?.getAttribute("aria-setsize") === String(found));
      return performance.now() - t0;`,
    [seededName(1), "7", Array.from({ length: side.trusts }, (_, i) => seededName(i + 1)).filter((n) => n.toLowerCase().includes("7")).length]);
  };
  ok = (await scaling("page-trust-list", "entering the trust list from the dashboard until its cards are drawn, " +
    "sorting by name, typing one search key, until each shows; ours = 5,000 trusts, baseline = 50", 2.0, "ms", trustList)) && ok;

  // The web process's memory with the trust list open, after the run above has used it.
  ok = (await scaling("page-memory", "resident memory of the web processes with the trust list open and " +
    "searched; ours = 5,000 trusts, baseline = 50", 1.5, "bytes", async (which) => {
    await trustList(which);
    return residentBytes(sides[which].app);
  })) && ok;

  // A party tab: from the overview to the beneficiaries' cards drawn.
  const partyTab = async (which) => {
    const side = sides[which];
    await side.run(`const [route] = args;
      if (location.pathname !== route) go(route);
      await until(() => $$(".tab-bar button").some((b) => b.textContent.includes(args[1] + " items")));
      go("/trusts"); await until(() => $(".trust-card") !== null);
      go(route);
      return true;`, [`/trusts/trust-${side.trusts}`, side.heirs]);
    // The trust page shows what the store held while it reads the trust again: the tab is chosen
    // once those reads are answered and drawn.
    await side.app.settled();
    await side.run(`await until(() => $$(".tab-bar button").some((b) => b.textContent.includes(args[0] + " items"))); return true;`,
      [side.heirs]);
    return side.run(`
      const t0 = performance.now();
      $$(".tab-bar button").find((b) => b.textContent.includes("Beneficiaries")).click();
      await until(() => $(".entity-card")?.getAttribute("aria-setsize") === String(args[0]));
      return performance.now() - t0;`, [side.heirs]);
  };
  ok = (await scaling("page-party-tab", "choosing the beneficiaries tab until its cards are drawn; ours = a trust " +
    "with 500 beneficiaries, baseline = one with 5", 2.0, "ms", partyTab)) && ok;

  // One keystroke in the terms editor: from the key's arrival to the frame after the editable
  // surface's text holds it. The key is typed by the driver as the keyboard types it.
  const EDITOR = "[role='textbox'][aria-label='Trust Document']";
  const openEditor = async (side) => {
    await side.run(`const [route, editor] = args;
      if ($(editor)) return true;
      if (location.pathname !== route) go(route);
      await until(() => $$(".tab-bar button").some((b) => b.textContent.includes("Terms")));
      $$(".tab-bar button").find((b) => b.textContent.includes("Terms")).click();
      // The button takes a press once the document is there to edit.
      const edit = () => $$("button").find((b) => b.textContent.trim() === "Edit Document" && !b.disabled);
      await until(() => edit() !== undefined);
      edit().click();
      await until(() => $(editor) !== null);
      return true;`, [`/trusts/trust-${side.trusts}`, EDITOR]);
  };
  const keystroke = async (which) => {
    const side = sides[which];
    await openEditor(side);
    await side.run(`const editor = $(args[0]);
      editor.focus();
      window.__key = { start: null, shown: null };
      const seen = () => { if (window.__key.start !== null && window.__key.shown === null)
        requestAnimationFrame(() => { window.__key.shown ??= performance.now(); }); };
      window.__keyWatch?.disconnect();
      window.__keyWatch = new MutationObserver(seen);
      window.__keyWatch.observe(editor, { subtree: true, childList: true, characterData: true });
      document.addEventListener("keydown", () => { window.__key.start ??= performance.now(); }, { capture: true, once: true });
      return true;`, [EDITOR]);
    await side.app.keys("x");
    await waitFor(() => side.app.execute("return window.__key.shown !== null;"), { what: "the typed key on screen", timeout: 60000 });
    return side.app.execute("return window.__key.shown - window.__key.start;");
  };
  ok = (await scaling("page-terms-key", "one key typed into the terms editor's editable surface until the frame that " +
    "shows it; ours = terms of 1 MiB, baseline = 1 KiB", 2.0, "ms", keystroke)) && ok;
} catch (e) {
  console.log(`page-bench        FAILED: ${e.message}`);
  ok = false;
} finally {
  for (const side of Object.values(sides)) await side.app?.end();
  for (const screen of displays) await screen.stop();
}
process.exit(ok ? 0 : 1);
