// The calls a screen test makes of its session, over the session `session()` answers (a test
// starts a new one now and then): a script run in the page after `helpers`, a poll of one, a
// command sent as the page sends it, a move to a route as a link makes it, and the lock screen
// passed the way a user passes it.
import { waitFor } from "./app.mjs";
import { DOM_HELPERS } from "./page_helpers.mjs";

export function pageCalls(session, helpers = DOM_HELPERS) {
  const page = (body, args = []) => session().execute(`${helpers}\n${body}`, args);
  // The driver now and then fails to read a script's answer while the page is busy; a poll then
  // simply asks again.
  const until = (body, what, args = [], timeout = 10000) =>
    waitFor(() => session().read(`${helpers}\n${body}`, args), { what, timeout });
  const bridge = (cmd, args = {}) => session().command(cmd, args);
  const go = (route) =>
    page("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); return true;", [route]);
  // The passphrase typed at the lock screen by `typing`, one of the helpers, until the dashboard shows.
  async function unlock(passphrase, typing = "typeInto") {
    await until("return !!$(\"input[type='password']\") && byText('button', 'Unlock') !== undefined;", "the lock screen");
    await page(`${typing}("input[type='password']", arguments[0]); click('button', 'Unlock'); return true;`, [passphrase]);
    await until("return $(\"[data-testid='page-title']\")?.textContent === 'Dashboard';", "the dashboard");
  }
  // A first start: the passphrase set behind the page's back, the page loaded, its lock screen passed.
  async function firstUnlock(passphrase, typing = "typeInto") {
    await bridge("set_passphrase", { passphrase });
    await session().navigate("app://localhost/");
    await unlock(passphrase, typing);
  }
  return { page, until, bridge, go, unlock, firstUnlock };
}
