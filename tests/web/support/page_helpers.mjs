// Beside them, the drop-downs' contrast check, run from the test.
import assert from "node:assert/strict";

// Helpers defined in the page before each script of a screen test: find by visible text, click,
// type as keystrokes (one input event per character, so every intermediate value passes the
// field's handler; the intermediate values are returned) and choose from a drop-down.
export const DOM_HELPERS = `
const $ = (css, root = document) => root.querySelector(css);
const $$ = (css, root = document) => Array.from(root.querySelectorAll(css));
const byText = (css, text, root = document) => $$(css, root).find((e) => e.textContent.trim() === text);
const click = (css, text, root) => {
  const e = text === undefined ? $(css, root) : byText(css, text, root);
  if (!e) throw new Error("nothing to click: " + css + " " + (text ?? ""));
  e.click();
  return true;
};
const setNative = (e, value) => {
  const proto = e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
    : e instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(e, value);
};
const typeInto = (css, text, { clear = true } = {}) => {
  const e = typeof css === "string" ? $(css) : css;
  if (!e) throw new Error("no field " + css);
  e.focus();
  if (clear) { setNative(e, ""); e.dispatchEvent(new Event("input", { bubbles: true })); }
  const seen = [];
  for (const ch of text) {
    setNative(e, e.value + ch);
    e.dispatchEvent(new Event("input", { bubbles: true }));
    seen.push(e.value);
  }
  return seen;
};
// The surface of a text editor field: the element that takes the keys.
const surfaceOf = (field) => field.querySelector("[contenteditable='true']") ?? field;
const choose = (css, value) => {
  const e = typeof css === "string" ? $(css) : css;
  if (!e) throw new Error("no drop-down " + css);
  setNative(e, value);
  e.dispatchEvent(new Event("change", { bubbles: true }));
  return e.value;
};
`;

// Every drop-down on screen with the contrast of its text against the face it is drawn on: the
// colours as computed, the face composed from the backgrounds below it up to the first opaque one.
export const SELECT_CONTRAST = `
const rgba = (c) => { const [r, g, b, a = 1] = c.match(/rgba?\\(([^)]+)\\)/)[1].split(/[\\s,/]+/).filter(Boolean).map(Number); return [r, g, b, a]; };
const faceOf = (e) => {
  const layers = [];
  for (let n = e; n; n = n.parentElement) {
    const c = rgba(getComputedStyle(n).backgroundColor);
    if (c[3] > 0) layers.unshift(c);
    if (c[3] >= 1) break;
  }
  return layers.reduce(([r, g, b], [lr, lg, lb, la]) => [lr * la + r * (1 - la), lg * la + g * (1 - la), lb * la + b * (1 - la)], [255, 255, 255]);
};
const luminance = ([r, g, b]) => {
  const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
};
const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
return Array.from(document.querySelectorAll('select')).map((s) => {
  const style = getComputedStyle(s);
  const option = s.options[0] ? getComputedStyle(s.options[0]) : null;
  return {
    select: s.name || s.getAttribute('aria-label') || s.options[0]?.textContent,
    appearance: style.webkitAppearance || style.appearance,
    text: contrast(rgba(style.color), faceOf(s)),
    option: option ? contrast(rgba(option.color), rgba(option.backgroundColor)) : null,
  };
});`;

// Every drop-down on screen draws its own face (the web view's native one would ignore the
// page's colours), and its text and its options reach 4.5:1. Answers the drop-downs measured.
export async function assertDropDownsReadable(session, where) {
  const selects = await session.execute(SELECT_CONTRAST);
  assert.ok(selects.length > 0, `${where}: no drop-down`);
  for (const s of selects) {
    assert.equal(s.appearance, "none", `${where}: ${s.select} draws its own face`);
    assert.ok(s.text >= 4.5, `${where}: ${s.select} gives ${s.text.toFixed(2)}:1`);
    assert.ok(s.option >= 4.5, `${where}: the options of ${s.select} give ${s.option?.toFixed(2)}:1`);
  }
  return selects.map((s) => `${where}: ${s.select}`);
}
