import { describe, expect, it } from "vitest";
import {
  ASSET_TYPE_OPTIONS,
  ENTITY_TYPE_BY_TAB,
  STATE_OPTIONS,
  TRUST_TYPE_LABELS,
  TRUST_TYPE_OPTIONS,
  US_STATES,
  entityTypeForTab,
  trustTypeLabel,
} from "./options";

describe("option tables", () => {
  it("offers the eight trust types and eight asset types in their order", () => {
    expect(TRUST_TYPE_OPTIONS.map((o) => o.value)).toEqual([
      "living",
      "revocable",
      "irrevocable",
      "testamentary",
      "charitable",
      "special_needs",
      "asset_protection",
      "custom",
    ]);
    expect(TRUST_TYPE_LABELS.special_needs).toBe("Special Needs Trust");
    expect(ASSET_TYPE_OPTIONS.map((o) => o.value)).toEqual([
      "real_estate",
      "bank_account",
      "investment",
      "vehicle",
      "personal_property",
      "business_interest",
      "insurance",
      "custom",
    ]);
    expect(ASSET_TYPE_OPTIONS[7].label).toBe("Custom / Other");
  });

  it("lists the 50 states by name as code and name options", () => {
    expect(Object.keys(US_STATES)).toHaveLength(50);
    expect(STATE_OPTIONS).toHaveLength(50);
    expect(STATE_OPTIONS[0]).toEqual({ value: "AL", label: "Alabama" });
    expect(STATE_OPTIONS[1]).toEqual({ value: "AK", label: "Alaska" });
    expect(STATE_OPTIONS[49]).toEqual({ value: "WY", label: "Wyoming" });
    const names = STATE_OPTIONS.map((o) => o.label);
    expect(names).toEqual([...names].sort());
    expect(STATE_OPTIONS.some((o) => o.value === "DC")).toBe(false);
  });
});

describe("trustTypeLabel", () => {
  it.each([
    ["living", "Living Trust"],
    ["asset_protection", "Asset Protection Trust"],
    ["family_heritage", "family_heritage"],
    ["constructor", "constructor"],
    ["", "Not specified"],
    [null, "Not specified"],
    [undefined, "Not specified"],
  ])("%j is shown as %j", (type, expected) => {
    expect(trustTypeLabel(type)).toBe(expected);
  });

  it("uses the screen's own placeholder for an empty type", () => {
    expect(trustTypeLabel("", "Unknown")).toBe("Unknown");
  });
});

describe("entityTypeForTab", () => {
  it("maps each tab key to its singular entity type and any other key to itself", () => {
    expect(Object.entries(ENTITY_TYPE_BY_TAB).map(([tab]) => entityTypeForTab(tab))).toEqual([
      "beneficiary",
      "trustee",
      "grantor",
      "representative",
      "trust_protector",
      "asset",
      "document",
      "meeting_minute",
    ]);
    expect(entityTypeForTab("taxid")).toBe("taxid");
    expect(entityTypeForTab("toString")).toBe("toString");
  });
});
