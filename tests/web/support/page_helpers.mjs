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
const choose = (css, value) => {
  const e = typeof css === "string" ? $(css) : css;
  if (!e) throw new Error("no drop-down " + css);
  setNative(e, value);
  e.dispatchEvent(new Event("change", { bubbles: true }));
  return e.value;
};
`;
