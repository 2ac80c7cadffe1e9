import { describe, expect, it } from "vitest";
import { VARIABLE_CATALOG, clauseCountText, groupVariables, variableDescription } from "./variableCatalog";

const names = (search: string) => groupVariables(search).map((g) => [g.label, g.entries.map((e) => e.name)] as const);

describe("variable catalogue", () => {
  it("holds 46 entries whose clause counts match the table", () => {
    expect(Object.keys(VARIABLE_CATALOG)).toHaveLength(46);
    const counts: Record<string, number> = {
      GRANTOR_NAME: 8,
      TRUSTEE_NAME: 7,
      TRUST_NAME: 8,
      EFFECTIVE_DATE: 8,
      TRUST_TYPE: 3,
      GOVERNING_STATE: 3,
      PRIMARY_OR_CONTINGENT: 2,
      TOTAL_ASSET_VALUE: 6,
      ASSET_ALLOCATION: 6,
      VESTING_AGE: 1,
    };
    for (const [name, count] of Object.entries(counts))
      expect(VARIABLE_CATALOG[name].clauses, name).toHaveLength(count);
    expect(clauseCountText(6)).toBe("6 clauses");
    expect(clauseCountText(1)).toBe("1 clause");
    expect(clauseCountText(0)).toBe("0 clauses");
  });

  it("groups in panel order with beneficiary first and keeps catalogue order inside a group", () => {
    const all = groupVariables("");
    expect(all.map((g) => g.label)).toEqual([
      "Beneficiary",
      "Grantor",
      "Trustee",
      "Trust",
      "Distribution",
      "Administrative",
      "Special",
    ]);
    expect(all.reduce((n, g) => n + g.entries.length, 0)).toBe(46);
    expect(all[1].entries.map((e) => e.name).slice(0, 2)).toEqual(["GRANTOR_NAME", "GRANTOR_VERSION_NAME"]);
  });

  it.each([
    ["   ", 46],
    ["nothing-like-this", 0],
  ])("search %j keeps %i entries", (search, count) => {
    expect(groupVariables(search).reduce((n, g) => n + g.entries.length, 0)).toBe(count);
  });

  it("searches names and descriptions without regard to case", () => {
    expect(names("GRANTOR")).toEqual(names("grantor"));
    const primary = new Map(names("primary"));
    expect(primary.get("Beneficiary")).toContain("BENEFICIARY_DETAILS");
    expect(primary.get("Beneficiary")).toContain("PRIMARY_OR_CONTINGENT");
    expect(primary.get("Trustee")).toContain("TRUSTEE_NAME");
    expect(primary.has("Grantor")).toBe(false);
  });

  it("describes only its own names", () => {
    expect(variableDescription("VESTING_AGE")).toBe("Age at which a beneficiary becomes fully vested in their share");
    expect(variableDescription("constructor")).toBeUndefined();
    expect(variableDescription("UNKNOWN_THING")).toBeUndefined();
  });
});
