import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { keepIfSame } from "./sameRecords";

const record = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: `Trust ${id}`,
  state: null,
  is_draft: false,
  ...extra,
});
// A list as a new read gives it: equal records, none of them the same object.
const readAgain = <T>(list: T[]): T[] => JSON.parse(JSON.stringify(list)) as T[];

describe("keepIfSame", () => {
  const kept = [record("a"), record("b", { terms: "x".repeat(1000) })];

  it("keeps the list it has when the new one holds the same records in the same order", () => {
    expect(keepIfSame(kept, readAgain(kept))).toBe(kept);
    expect(keepIfSame([], [])).toEqual([]);
  });

  it.each([
    ["a value changed", [record("a"), record("b", { terms: "x".repeat(999) + "y" })]],
    ["a null became a text", [record("a", { state: "CA" }), kept[1]]],
    ["a flag turned", [record("a", { is_draft: true }), kept[1]]],
    ["a member added", [record("a", { terms_notarized: true }), kept[1]]],
    ["a member left out", [{ id: "a", name: "Trust a", is_draft: false }, kept[1]]],
    ["a member renamed with its value", [{ id: "a", name: "Trust a", county: null, is_draft: false }, kept[1]]],
    ["the order changed", [kept[1], kept[0]]],
    ["a record more", [...kept, record("c")]],
    ["a record fewer", [kept[0]]],
  ])("takes the new list when %s", (_, fresh) => {
    expect(keepIfSame(kept, fresh as typeof kept)).toBe(fresh);
  });

  it("takes the new list when a member holds an object, even an equal one", () => {
    const nested = [{ id: "a", settings: { x: 1 } }];
    const fresh = readAgain(nested);
    expect(keepIfSame(nested, fresh)).toBe(fresh);
  });

  it("answers a list equal to the new one, whatever the two lists hold", () => {
    // Records as JSON gives them: plain objects, finite numbers and no negative zero, which a text
    // round trip loses.
    const number = fc.double({ noNaN: true, noDefaultInfinity: true }).filter((n) => !Object.is(n, -0));
    const value = fc.oneof(fc.string(), fc.integer(), fc.boolean(), fc.constant(null), number);
    const list = fc.array(fc.dictionary(fc.string({ maxLength: 4 }), value, { maxKeys: 5, noNullPrototype: true }), {
      maxLength: 6,
    });
    fc.assert(
      fc.property(list, list, (kept, fresh) => {
        const got = keepIfSame(kept, fresh);
        expect(got === kept || got === fresh).toBe(true);
        expect(got).toStrictEqual(fresh);
        // A list read again unchanged is always kept.
        expect(keepIfSame(kept, readAgain(kept))).toBe(kept);
      }),
      { numRuns: 300 },
    );
  });
});
