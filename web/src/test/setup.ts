// Waits on a condition in the screen tests allow for loading the routed screens' modules, which
// the test runner compiles one by one on first use and which takes over a second on a busy
// machine. A wait ends as soon as its condition holds, so this only bounds a failing one.
import { configure } from "@testing-library/dom";
configure({ asyncUtilTimeout: 5000 });

// The security commands' reply checks load on their own (see bridge/security.ts); loaded here
// first, a test's fake clock never waits on them.
await import("../bridge/security.schema");

// jsdom does not scroll: a list that keeps the window where it is has nothing to do there.
if (typeof window !== "undefined") window.scrollTo = () => {};
