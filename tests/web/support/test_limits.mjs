// Loaded before every window-test file (node --import, see scripts/run-web-tests): each test and
// hook that names no time limit of its own gets one, so a test that hangs fails by its name and the
// file goes on to its next test and its `after` hook. The limit is in WEB_TEST_LIMIT_MS when set.
// The runner's own --test-timeout bounds a whole file, not its tests, so it cannot do this.
import { createRequire, syncBuiltinESMExports } from "node:module";

const require = createRequire(import.meta.url);
const nodeTest = require("node:test");

export const TEST_LIMIT_MS = Number(process.env.WEB_TEST_LIMIT_MS) || 180000;

const limited = (options) => ({ timeout: TEST_LIMIT_MS, ...options });

// test(name?, options?, fn?) in each of its forms.
function testWithLimit(original) {
  return (...args) => {
    const at = args.findIndex((a) => typeof a === "object" && a !== null);
    if (at >= 0) args[at] = limited(args[at]);
    else if (typeof args[0] === "function") args.unshift(limited());
    else args.splice(1, 0, limited());
    return original(...args);
  };
}

// before(fn?, options?) and the other hooks.
const hookWithLimit = (original) => (fn, options) => original(fn, limited(options));

for (const name of ["test", "it"]) nodeTest[name] = testWithLimit(nodeTest[name]);
for (const name of ["before", "after", "beforeEach", "afterEach"]) nodeTest[name] = hookWithLimit(nodeTest[name]);
syncBuiltinESMExports();
