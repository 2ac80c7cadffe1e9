import { describe, expect, it } from "vitest";
import type { TemplateSummary } from "../bridge";
import {
  defaultClauseConfig,
  exportStamp,
  parseStoredClauseConfig,
  placeholderNames,
  splitPlaceholders,
  vestingAgeOf,
  vestingClauseText,
} from "./terms";

describe("placeholders in a text", () => {
  it.each([
    ["The {{TRUST_NAME}} is effective {{EFFECTIVE_DATE}}.", ["TRUST_NAME", "EFFECTIVE_DATE"]],
    ["lower {{trust_name}} case", ["trust_name"]],
    ["blanks {{ TRUST_NAME }} and {single} and {{}}", []],
    ["<b>&amp;</b> {{A}}{{A}}", ["A", "A"]],
    ["", []],
  ])("%j", (text, expected) => {
    const pieces = splitPlaceholders(text);
    expect(pieces.map((p) => p.text).join("")).toBe(text);
    expect(pieces.filter((p) => p.kind === "placeholder").map((p) => (p.kind === "placeholder" ? p.name : ""))).toEqual(
      expected,
    );
    expect(placeholderNames(text)).toEqual(expected);
  });
});

const template = (id: string, category: string | null): TemplateSummary => ({
  id,
  name: id,
  description: "",
  type: "",
  default_terms: "",
  required_fields: "",
  is_premium: false,
  category,
});
const TEMPLATES = [
  template("trust_declaration", "core"),
  template("spendthrift_clause", "special"),
  template("revocability_statement", "core"),
  template("irrevocability_statement", "core"),
  template("trustee_powers", "trustee"),
  template("global_one", "amendment"),
  template("loose", null),
];

describe("default clause configuration", () => {
  const included = (type: string) =>
    defaultClauseConfig(TEMPLATES, type)
      .filter((c) => c.is_included)
      .map((c) => c.clause_id);

  it.each([
    ["living", ["trust_declaration", "revocability_statement"]],
    ["revocable", ["trust_declaration", "revocability_statement"]],
    ["irrevocable", ["trust_declaration", "irrevocability_statement"]],
    ["asset_protection", ["trust_declaration", "irrevocability_statement"]],
    ["custom", ["trust_declaration"]],
  ])("a %s trust includes only its core clauses", (type, expected) => {
    expect(included(type)).toEqual(expected);
  });

  it("orders by category, then template order, counting from 1, and leaves other categories out", () => {
    const config = defaultClauseConfig(TEMPLATES, "living");
    expect(config.map((c) => [c.clause_id, c.order])).toEqual([
      ["trust_declaration", 1],
      ["revocability_statement", 2],
      ["irrevocability_statement", 3],
      ["trustee_powers", 4],
      ["spendthrift_clause", 5],
    ]);
    expect(Object.keys(config[0])).toEqual(["clause_id", "category", "is_included", "custom_text", "order"]);
  });
});

describe("vesting age", () => {
  it.each([
    ["Vests at age {{VESTING_AGE}} in 2030", "25"],
    ["Vests at age 30 in 2030", "30"],
    ["No number here", "25"],
  ])("%j shows %s", (text, age) => expect(vestingAgeOf(text)).toBe(age));

  it("rewrites the clause from its template, 25 for an empty field", () => {
    const t = "At {{VESTING_AGE}}, and again at {{VESTING_AGE}}.";
    expect(vestingClauseText(t, "30")).toBe("At 30, and again at 30.");
    expect(vestingClauseText(t, "")).toBe("At 25, and again at 25.");
  });
});

describe("stored clause configuration", () => {
  it("reads the list inside the reply's text and an empty list as none", () => {
    const list = [{ clause_id: "a", category: "core", is_included: true, custom_text: null, order: 1 }];
    expect(parseStoredClauseConfig(JSON.stringify({ clauses: JSON.stringify(list) }))).toEqual(list);
    expect(parseStoredClauseConfig('{"clauses":"[]"}')).toEqual([]);
    expect(parseStoredClauseConfig('{"clauses":null}')).toEqual([]);
  });

  it.each(['{"clauses":"{not json"}', '{"clauses":"{}"}', "null", "oops"])(
    "rejects %j rather than reading it as none",
    (reply) => {
      expect(() => parseStoredClauseConfig(reply)).toThrow();
    },
  );
});

describe("export stamp", () => {
  it("is the UTC time with hyphens, whatever the zone", () => {
    expect(exportStamp(new Date(Date.UTC(2025, 2, 7, 14, 5, 9, 123)))).toBe("2025-03-07T14-05-09");
  });
});
