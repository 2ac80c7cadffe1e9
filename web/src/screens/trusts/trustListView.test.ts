import { describe, expect, it } from "vitest";
import {
  indexTrusts,
  pickShown,
  sortedIndex,
  trustTypeChoices,
  type ListedTrust,
  type SortDirection,
  type TrustSortKey,
} from "./trustListView";

// The shown cards as the trust list picks them: its index, sorted, then searched and filtered.
function shownTrusts<T extends ListedTrust>(
  trusts: readonly T[],
  search: string,
  type: string,
  sortKey: TrustSortKey,
  direction: SortDirection,
): T[] {
  return pickShown(sortedIndex(indexTrusts(trusts), sortKey, direction), search, type);
}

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

describe("a kept sorted index", () => {
  // A small generator, seeded so a failure repeats: names from a few syllables in either case
  // (ties and case-only differences), a few types, and times with ties.
  function generated(seed: number, count: number) {
    let state = seed;
    const next = (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state % n;
    };
    const syllables = ["al", "Al", "be", "BE", "ta", "7", "é", " "];
    const types = ["living", "dynasty", "", "special_needs"];
    return Array.from({ length: count }, (_, i) => ({
      id: String(i),
      name:
        next(10) === 0 ? null : Array.from({ length: 1 + next(3) }, () => syllables[next(syllables.length)]).join(""),
      type: types[next(types.length)],
      updated_at: `2026-03-0${1 + next(3)}T10:00:00+00:00`,
    }));
  }
  // What the list showed before the order was kept: filter, then a stable sort of what is left.
  function reference(
    trusts: ReturnType<typeof generated>,
    search: string,
    type: string,
    key: string,
    direction: string,
  ) {
    const field = (t: (typeof trusts)[number]) =>
      key === "name" ? (t.name ?? "") : key === "type" ? t.type : String(Date.parse(t.updated_at));
    const sign = direction === "asc" ? 1 : -1;
    return trusts
      .filter((t) => (t.name ?? "").toLowerCase().includes(search.toLowerCase()) && (type === "" || t.type === type))
      .sort(
        (a, b) =>
          sign * (key === "updated_at" ? Number(field(a)) - Number(field(b)) : field(a).localeCompare(field(b))),
      );
  }

  it("picks what filtering and then sorting would, for every order, search and type", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const trusts = generated(seed, 60);
      const index = indexTrusts(trusts);
      for (const key of ["name", "type", "updated_at"] as const)
        for (const direction of ["asc", "desc"] as const) {
          const sorted = sortedIndex(index, key, direction);
          for (const search of ["", "a", "AL", "7", "é", " b", "zz"])
            for (const type of ["", "living", "special_needs"])
              expect(
                ids(pickShown(sorted, search, type)),
                `seed ${seed} ${key} ${direction} "${search}" "${type}"`,
              ).toBe(ids(reference(trusts, search, type, key, direction)));
        }
    }
  });

  it("works a list out once: the same list gives the same index and orders, another list its own", () => {
    const index = indexTrusts(trusts);
    expect(indexTrusts(trusts)).toBe(index);
    const byName = sortedIndex(index, "name", "asc");
    expect(sortedIndex(index, "name", "asc")).toBe(byName);
    expect(sortedIndex(index, "name", "desc")).not.toBe(byName);
    // A list read again with a name changed is another list, sorted afresh.
    const renamed = trusts.map((t) => (t.id === "c" ? { ...t, name: "Zz Trust" } : t));
    expect(ids(pickShown(sortedIndex(indexTrusts(renamed), "name", "asc"), "", ""))).toBe("ebadc");
    expect(ids(pickShown(byName, "", ""))).toBe("cebad");
  });

  it("leaves the index it sorts in the store's order", () => {
    const index = indexTrusts(trusts);
    sortedIndex(index, "name", "asc");
    expect(index.map((t) => t.trust.id).join("")).toBe("abcde");
  });
});

describe("trustTypeChoices", () => {
  it("offers each non-empty type once, in code-unit order", () => {
    expect(trustTypeChoices(trusts)).toEqual(["dynasty", "living", "special_needs"]);
  });
});
