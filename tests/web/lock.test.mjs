// The lock screen in the real window: attempts left, the lockout and its countdown across a
// restart, then the application frame: theme, sidebar, routes, and the Lock button with the app
// lock on and off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startSession, tempDir, sqlite, waitFor } from "./support/app.mjs";

const dataHome = tempDir();
const passphrase = "Lock test 42!";
let app;

async function restart() {
  await app.closeWindow();
  await app.end();
  app = await startSession({ dataHome });
}

before(async () => {
  app = await startSession({ dataHome });
  assert.equal(await app.waitReady(), "setup");
  await app.command("set_passphrase", { passphrase });
  await restart();
});

after(async () => {
  await app?.end();
});

async function tryPassphrase(text) {
  await app.type("#lock-passphrase", text);
  await app.clickButton("Unlock");
}

test("wrong passphrases report the attempts left, then the lockout counts down and survives a restart", async () => {
  assert.equal(await app.waitReady(), "lock");
  await tryPassphrase("wrong one 1!");
  await app.waitText("[data-testid=error-box]", "Incorrect passphrase. 2 attempts remaining.");
  assert.equal(await app.execute("return document.querySelector('#lock-passphrase').value;"), "");
  await tryPassphrase("wrong two 2!");
  await app.waitText("[data-testid=error-box]", "Incorrect passphrase. 1 attempt remaining.");
  await tryPassphrase("wrong three 3!");
  // The box counts down with the lockout: a busy machine may first see it a second in.
  await app.waitText("[data-testid=error-box]", /^Too many failed attempts\. Try again in (5:00|4:5\d)$/);
  await app.waitText("[data-testid=lockout-countdown]", /^(5:00|4:5\d)$/);
  assert.equal(await app.execute("return document.querySelector('#lock-passphrase').disabled;"), true);
  // The countdown ticks, on the box and on the button.
  await app.waitText("[data-testid=lockout-countdown]", /^4:5\d$/, 4000);
  assert.match(await app.execute("return document.querySelector('form button').textContent;"), /^4:5\d remaining$/);
  await app.saveScreenshot("lock-screen-lockout");

  await restart();
  assert.equal(await app.waitReady(), "lock");
  // Counting on from where it was, not from 5:00 again (a busy machine's restart may take a minute).
  await app.waitText("[data-testid=lockout-countdown]", /^[0-4]:[0-5]\d$/, 2000);
  assert.equal(await app.execute("return document.querySelector('#lock-passphrase').disabled;"), true);
});

test("after the lockout has passed the right passphrase opens the application frame", async () => {
  await app.closeWindow();
  await app.end();
  // The back end keeps real time: move the stored end of the lockout into the past.
  sqlite(dataHome, "UPDATE settings SET value = '1000' WHERE key = 'lockout_until';");
  app = await startSession({ dataHome });
  assert.equal(await app.waitReady(), "lock");
  assert.equal(await app.execute("return document.querySelector('[data-testid=lockout-box]');"), null);
  await tryPassphrase(passphrase);
  await app.waitView("app");
  await app.waitText("[data-testid=page-title]", "Dashboard");
  assert.match(await app.url(), /^app:\/\/localhost\/$/);
});

const frameClass = () => app.execute("return document.querySelector('#root > [data-view=app]').className;");

test("the dark mode toggle switches the frame's dark class; screenshots in both themes", async () => {
  assert.doesNotMatch(await frameClass(), /\bdark\b/);
  await app.saveScreenshot("frame-light");
  const toggle = await app.find("[data-testid=dark-mode-toggle]");
  assert.equal(await app.execute("return document.querySelector('[data-testid=dark-mode-toggle]').title;"), "Switch to Dark Mode");
  await app.click(toggle);
  await app.waitText("[data-testid=dark-mode-toggle]", "☀️");
  assert.match(await frameClass(), /\bdark\b/);
  assert.equal(await app.execute("return getComputedStyle(document.querySelector('header')).backgroundColor;"), "rgb(31, 41, 55)");
  await app.saveScreenshot("frame-dark");
  await app.click(toggle);
  await app.waitText("[data-testid=dark-mode-toggle]", "🌙");
  assert.doesNotMatch(await frameClass(), /\bdark\b/);
});

test("the sidebar collapses to icons and back, the content margin following", async () => {
  const state = () => app.execute(`
    const bar = document.querySelector('[data-testid=sidebar]');
    return { collapsed: bar.dataset.collapsed, name: bar.querySelector('h1')?.textContent ?? null,
             labels: [...bar.querySelectorAll('nav button')].map((b) => b.textContent),
             margin: getComputedStyle(document.querySelector('[data-testid=content-column]')).marginLeft,
             toggle: document.querySelector('[data-testid=sidebar-toggle]').title };`);
  assert.deepEqual(await state(), {
    collapsed: "false", name: "Brindlemar", labels: ["📊Dashboard", "📁Trusts", "⚙️Settings"], margin: "256px", toggle: "Collapse",
  });
  await app.click(await app.find("[data-testid=sidebar-toggle]"));
  await app.waitText("[data-testid=sidebar-toggle]", "→");
  // The margin moves over 300 ms.
  let collapsed;
  await waitFor(async () => (collapsed = await state()).margin === "64px", { what: "the collapsed margin" });
  assert.deepEqual(collapsed, { collapsed: "true", name: null, labels: ["📊", "📁", "⚙️"], margin: "64px", toggle: "Expand" });
  await app.saveScreenshot("frame-sidebar-collapsed");
  // The icons still navigate.
  await app.click(await app.find("[data-nav=trusts]"));
  await app.waitText("[data-testid=page-title]", "Trusts");
  await app.click(await app.find("[data-testid=sidebar-toggle]"));
  await app.waitText("[data-testid=sidebar-toggle]", "←");
  await app.click(await app.find("[data-nav=dashboard]"));
  await app.waitText("[data-testid=page-title]", "Dashboard");
});

// Follows an address inside the running page, as the history's back and forward do: a reload
// would start the page afresh at its lock screen.
async function go(route) {
  return app.execute(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));
                      return history.length;`, [route]);
}

const pathname = () => app.execute("return location.pathname;");

test("every route address renders its screen or redirects to the dashboard", async () => {
  const routes = [
    ["/trusts", "Trusts", "trust-list", "trusts"],
    ["/trusts/new", "Create Trust", "create-trust", null],
    ["/trusts/no-such-trust", "Loading...", "trust", null],
    ["/trust/t1/amendments", "Amendments", "amendments", null],
    ["/trust/t1/amendments/new", "New Amendment", "new-amendment", null],
    ["/trust/t1/amendments/a1", "Edit Amendment", "amendment-editor", null],
    ["/trust/t1/versions/g1", "Grantor Version History", "grantor-versions", null],
    ["/settings", "Settings", "settings", "settings"],
    ["/", "Dashboard", "dashboard", "dashboard"],
  ];
  for (const [route, title, screen, highlighted] of routes) {
    await go(route);
    await app.waitText("[data-testid=page-title]", title);
    assert.equal(await app.execute("return document.querySelector('[data-screen]')?.dataset.screen;"), screen, route);
    assert.equal(await app.execute("return document.querySelector('nav [aria-current=page]')?.dataset.nav ?? null;"), highlighted, route);
    assert.equal(await pathname(), route);
  }
  for (const route of ["/index.html", "/trusts/abc/extra", "/trust/t1", "/nowhere"]) {
    await go("/trusts");
    await app.waitText("[data-testid=page-title]", "Trusts");
    const length = await go(route);
    await app.waitText("[data-testid=page-title]", "Dashboard");
    assert.equal(await pathname(), "/", route);
    // The redirect replaced the entry instead of adding one.
    assert.equal(await app.execute("return history.length;"), length, route);
  }
  // A trust that exists gets its name as the title, as text.
  const trust = await app.command("create_trust", { name: "Family <b>Trust</b>", trustType: "revocable" });
  await go(`/trusts/${trust.id}`);
  await app.waitText("[data-testid=page-title]", "Family <b>Trust</b>");
  assert.equal(await app.execute("return document.querySelector('[data-testid=page-title] b');"), null);
});

test("Lock returns to the lock screen; with the app lock off it only stores the locked mark", async () => {
  await go("/trusts");
  await app.waitText("[data-testid=page-title]", "Trusts");
  await app.clickButton("Lock");
  await app.waitView("lock");
  assert.equal(await app.command("check_lock_status"), true);
  await tryPassphrase(passphrase);
  await app.waitView("app");
  // The route at the current address is shown again.
  await app.waitText("[data-testid=page-title]", "Trusts");
  assert.equal(await app.command("check_lock_status"), false);

  // With the app lock off a fresh page opens the application at once, and Lock stays in it.
  await app.command("set_app_lock_enabled", { enabled: false });
  await app.navigate("app://localhost/settings");
  assert.equal(await app.waitReady(), "app");
  await app.waitText("[data-testid=page-title]", "Settings");
  await app.clickButton("Lock");
  const lockedMark = () => sqlite(dataHome, "SELECT value FROM settings WHERE key = 'app_locked';").trim();
  await waitFor(() => lockedMark() === "true", { what: "the back end to store the locked mark" });
  await app.settled();
  // Nothing is refused with the app lock off, and the back end says so.
  assert.equal(await app.command("check_lock_status"), false);
  assert.equal(await app.execute("return document.querySelector('#root > [data-view]').dataset.view;"), "app");
  assert.equal(await app.text("[data-testid=page-title]"), "Settings");
});
