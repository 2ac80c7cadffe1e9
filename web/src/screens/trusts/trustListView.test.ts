import { describe, expect, it } from "vitest";
import { shownTrusts, trustTypeChoices } from "./trustListView";

// The store's order: newest first.
const trusts = [
  { id: "a", name: "Smith Family Trust", type: "living", updated_at: "2026-03-05T10:00:00+00:00" },
  { id: "b", name: "Goldsmith Trust", type: "special_needs", updated_at: "2026-03-04T10:00:00+00:00" },
  { id: "c", name: "alpha Trust", type: "living", updated_at: "2026-03-03T10:00:00+00:00" },
  { id: "d", name: "Zephyr Trust", type: "dynasty", updated_at: "2026-03-02T10:00:00+00:00" },
  { id: "e", name: "Beta Trust", type: "", updated_at: "2026-03-01T10:00:00+00:00" },
];
const ids = (list: { id: string }[]) => list.map((t) => t.id).join("");

describe("shownTrusts", () => {
  it.each([
    ["search matches inside the name, in any case", "SMITH", "", "updated_at", "desc", "ab"],
    ["no match", "nothing", "", "updated_at", "desc", ""],
    ["type filter is exact", "", "living", "updated_at", "desc", "ac"],
    ["search and filter together", "trust", "living", "updated_at", "desc", "ac"],
    ["name ascending by collation, not code units", "", "", "name", "asc", "cebad"],
    ["name descending", "", "", "name", "desc", "dabec"],
    ["date ascending: oldest first", "", "", "updated_at", "asc", "edcba"],
    ["date descending keeps the store's order", "", "", "updated_at", "desc", "abcde"],
  ] as const)("%s", (_, search, type, key, direction, expected) => {
    expect(ids(shownTrusts(trusts, search, type, key, direction))).toBe(expected);
  });

  it("keeps the store's order among equal keys in both directions", () => {
    // a and c share the type "living"; reversing the comparison must not reverse the tie.
    expect(ids(shownTrusts(trusts, "", "", "type", "asc"))).toBe("edacb");
    expect(ids(shownTrusts(trusts, "", "", "type", "desc"))).toBe("bacde");
  });

  it("does not reorder the store's own list", () => {
    const copy = [...trusts];
    shownTrusts(trusts, "", "", "name", "asc");
    expect(trusts).toEqual(copy);
  });

  it("counts a missing name as the empty text", () => {
    const unnamed = [{ id: "x", name: null, type: "living", updated_at: "2026-01-01T00:00:00+00:00" }, ...trusts];
    expect(ids(shownTrusts(unnamed, "", "", "name", "asc"))[0]).toBe("x");
    expect(ids(shownTrusts(unnamed, "trust", "", "name", "asc"))).not.toContain("x");
  });
});

describe("trustTypeChoices", () => {
  it("offers each non-empty type once, in code-unit order", () => {
    expect(trustTypeChoices(trusts)).toEqual(["dynasty", "living", "special_needs"]);
  });
});
