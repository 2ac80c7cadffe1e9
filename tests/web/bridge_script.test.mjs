// The bridge script the window puts before every page script, run on its own against a stand-in
// for WebKit's message handler: a reply's three forms (a value, an error, a value with the
// warning that the disk did not confirm a stored change), as the back end writes them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(new URL("../../src/platform/page_bridge.cpp", import.meta.url), "utf8");
const script = source.slice(source.indexOf('R"JS(') + 5, source.indexOf(')JS"'));

// A window whose handler answers every post with `reply`.
function windowAnswering(reply) {
  const events = [];
  const warnings = [];
  const window = {
    webkit: { messageHandlers: { brindlemarHost: { postMessage: () => Promise.resolve(reply) } } },
    addEventListener() {},
    dispatchEvent: (event) => events.push({ type: event.type, detail: event.detail }),
  };
  class CustomEvent {
    constructor(type, init) {
      this.type = type;
      this.detail = init?.detail;
    }
  }
  const console = { warn: (text) => warnings.push(text) };
  vm.runInNewContext(script, { window, CustomEvent, console, Element: class {} });
  return { bridge: window.__BRINDLEMAR__, events, warnings };
}

test("a value, an error and a value with a warning each come as the page expects them", async () => {
  const plain = windowAnswering('{"a":[1,"?"]}');
  // The script's realm makes the value: compared by its text.
  assert.equal(JSON.stringify(await plain.bridge.invoke("x", {})), '{"a":[1,"?"]}');
  assert.deepEqual(plain.events, []);

  const failed = windowAnswering('!"it failed"');
  await assert.rejects(failed.bridge.invoke("x", {}), (e) => e === "it failed");

  const warned = windowAnswering('?"not \\"confirmed\\"\\nby the disk"\n"Backup saved to: /tmp/a\\nb"');
  assert.equal(await warned.bridge.invoke("x", {}), "Backup saved to: /tmp/a\nb");
  assert.deepEqual(warned.events, [{ type: "brindlemar-storage-warning", detail: 'not "confirmed"\nby the disk' }]);
  assert.deepEqual(warned.warnings, ['not "confirmed"\nby the disk']);
  const text = windowAnswering('?"w"\n[1]');
  assert.equal(await text.bridge.invokeText("x", {}), "[1]");
});
