import { describe, expect, it } from "vitest";
import { emptyParty, rowHoldsEntries, type BeneficiaryRow, type TrusteeRow } from "./wizardData";

const trustee = (patch: Partial<TrusteeRow> = {}): TrusteeRow => ({ ...emptyParty(), role: "primary", ...patch });
const beneficiary = (patch: Partial<BeneficiaryRow> = {}): BeneficiaryRow => ({
  ...emptyParty(),
  percentage: 0,
  ...patch,
});

describe("rowHoldsEntries", () => {
  it.each([
    ["a new row", trustee(), false],
    ["blanks typed into the name", trustee({ name: "   " }), false],
    ["a name", trustee({ name: "Tom" }), true],
    ["an e-mail only", trustee({ email: "t@example.com" }), true],
    ["a state chosen", trustee({ state: "OR" }), true],
    ["another role", trustee({ role: "successor" }), true],
  ])("a trustee row with %s: %s", (_, row, expected) => {
    expect(rowHoldsEntries(row, trustee())).toBe(expected);
  });

  it.each([
    [0, false],
    [60, true],
  ])("a beneficiary row with %d per cent: %s", (percentage, expected) => {
    expect(rowHoldsEntries(beneficiary({ percentage }), beneficiary())).toBe(expected);
  });
});
