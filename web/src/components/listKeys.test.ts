// @vitest-environment jsdom
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { pageStep, travelKeyOf, travelTarget, type TravelKey } from "./listKeys";

const plain = { altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, defaultPrevented: false };

describe("travelTarget", () => {
  it.each([
    // key, scroll, view, page height, target
    ["Home", 5000, 600, 100000, 0],
    ["End", 0, 600, 100000, 99400],
    ["PageDown", 0, 600, 100000, 560],
    ["PageDown", 99300, 600, 100000, 99400],
    ["PageUp", 300, 600, 100000, 0],
    ["PageUp", 10000, 800, 100000, 9240],
    ["End", 0, 600, 400, 0],
  ] as const)("%s from %d with a view of %d on a page of %d goes to %d", (key, top, view, height, target) => {
    expect(travelTarget(key, top, view, height)).toBe(target);
  });

  it("stays in the scroll range, Home and End reach its ends and a page moves by one step", () => {
    fc.assert(
      fc.property(
        fc.constantFrom<TravelKey>("Home", "End", "PageUp", "PageDown"),
        fc.integer({ min: 1, max: 4000 }),
        fc.integer({ min: 0, max: 2_000_000 }),
        fc.double({ min: 0, max: 1, noNaN: true }),
        (key, view, height, at) => {
          const bottom = Math.max(0, height - view);
          const top = at * bottom;
          const target = travelTarget(key, top, view, height);
          expect(target).toBeGreaterThanOrEqual(0);
          expect(target).toBeLessThanOrEqual(bottom);
          if (key === "Home") expect(target).toBe(0);
          if (key === "End") expect(target).toBe(bottom);
          const moved = Math.abs(target - top);
          if (key.startsWith("Page")) expect(moved).toBeLessThanOrEqual(pageStep(view) + 1e-6);
          // Less than a step only at an end of the range.
          if (key.startsWith("Page") && moved < pageStep(view) - 1e-6) expect([0, bottom]).toContain(target);
        },
      ),
    );
  });
});

describe("travelKeyOf", () => {
  const element = (html: string) => {
    document.body.innerHTML = html;
    return document.getElementById("t");
  };
  it.each([
    ["<button id='t'>View</button>", "End", "End"],
    ["<div id='t'></div>", "Home", "Home"],
    ["<input id='t' type='checkbox'>", "PageDown", "PageDown"],
    ["<input id='t' type='text'>", "Home", null],
    ["<input id='t' type='search'>", "End", null],
    ["<textarea id='t'></textarea>", "End", null],
    ["<select id='t'></select>", "End", null],
    ["<div contenteditable='true' id='t'></div>", "Home", null],
    ["<div role='dialog' aria-modal='true'><button id='t'>OK</button></div>", "End", null],
    ["<button id='t'>View</button>", "ArrowDown", null],
  ])("%s answers %s with %s", (html, key, expected) => {
    const target = element(html);
    if (html.includes("contenteditable")) Object.defineProperty(target, "isContentEditable", { value: true });
    expect(travelKeyOf({ ...plain, key }, target)).toBe(expected);
  });

  it("leaves a key pressed with a modifier, or one already answered, to others", () => {
    const target = element("<button id='t'>View</button>");
    for (const modifier of ["altKey", "ctrlKey", "metaKey", "shiftKey", "defaultPrevented"] as const)
      expect(travelKeyOf({ ...plain, key: "End", [modifier]: true }, target)).toBeNull();
  });
});
