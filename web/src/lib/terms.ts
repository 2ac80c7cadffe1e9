// Pure rules of the terms screens: placeholders in a text, the default clause configuration of a
// trust type, the vesting age of the vesting clause, and the time stamp of an export's file name.
import type { ClauseConfig, TemplateSummary } from "../bridge";

// The back end fills exactly these: two braces, word characters, two braces.
const PLACEHOLDER = /\{\{(\w+)\}\}/g;

// A fresh global copy, for a caller that keeps its own match position.
export function placeholderPattern(): RegExp {
  return new RegExp(PLACEHOLDER.source, "g");
}

export type TextPiece = { kind: "text"; text: string } | { kind: "placeholder"; name: string; text: string };

// The text cut into literal runs and placeholders, in order; joining every piece's `text` gives
// the input back.
export function splitPlaceholders(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let last = 0;
  for (const m of text.matchAll(PLACEHOLDER)) {
    const at = m.index ?? 0;
    if (at > last) pieces.push({ kind: "text", text: text.slice(last, at) });
    pieces.push({ kind: "placeholder", name: m[1], text: m[0] });
    last = at + m[0].length;
  }
  if (last < text.length) pieces.push({ kind: "text", text: text.slice(last) });
  return pieces;
}

// Every placeholder occurrence's name, in order, repeats kept.
export function placeholderNames(text: string): string[] {
  return Array.from(text.matchAll(PLACEHOLDER), (m) => m[1]);
}

export const CLAUSE_TABS = [
  { id: "core", label: "Core" },
  { id: "trustee", label: "Trustee" },
  { id: "beneficiary", label: "Beneficiary" },
  { id: "distribution", label: "Distribution" },
  { id: "administrative", label: "Administrative" },
  { id: "special", label: "Special" },
  { id: "amendment", label: "Amendment Clauses" },
] as const;

const DEFAULT_CATEGORIES = ["core", "trustee", "beneficiary", "distribution", "administrative", "special"];

// The statement clause that contradicts a trust type stays out; an unknown type leaves both out.
export function excludedStatementClauses(trustType: string): string[] {
  if (trustType === "living" || trustType === "revocable") return ["irrevocability_statement"];
  if (["irrevocable", "testamentary", "charitable", "special_needs", "asset_protection"].includes(trustType)) {
    return ["revocability_statement"];
  }
  return ["revocability_statement", "irrevocability_statement"];
}

// The configuration shown for a trust that has none stored: every template of the six clause
// categories, only the core ones included.
export function defaultClauseConfig(templates: readonly TemplateSummary[], trustType: string): ClauseConfig[] {
  const excluded = new Set(excludedStatementClauses(trustType));
  const config: ClauseConfig[] = [];
  for (const category of DEFAULT_CATEGORIES) {
    for (const t of templates) {
      if (t.category !== category) continue;
      config.push({
        clause_id: t.id,
        category,
        is_included: category === "core" && !excluded.has(t.id),
        custom_text: null,
        order: config.length + 1,
      });
    }
  }
  return config;
}

export const VESTING_CLAUSE_ID = "age_based_vesting";
const VESTING_PLACEHOLDER = "{{VESTING_AGE}}";

export function vestingAgeOf(text: string): string {
  if (text.includes(VESTING_PLACEHOLDER)) return "25";
  return /\d+/.exec(text)?.[0] ?? "25";
}

// A new vesting age rewrites the clause from its template; other custom wording goes.
export function vestingClauseText(templateText: string, age: string): string {
  return templateText.split(VESTING_PLACEHOLDER).join(age === "" ? "25" : age);
}

// 2025-03-07T14-05-09 for 14:05:09.123 UTC on 7 March 2025, whatever the local zone.
export function exportStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, "-").slice(0, 19);
}

// The stored configuration from `get_trust_clause_configs`: {"clauses": "<list as JSON text>"}.
// An error names what was wrong, so the editor can show it rather than replace the stored list.
export function parseStoredClauseConfig(reply: string): ClauseConfig[] {
  const outer: unknown = JSON.parse(reply);
  if (outer === null || typeof outer !== "object") throw new Error("The clause configuration reply is not an object");
  const clauses = (outer as { clauses?: unknown }).clauses;
  if (clauses === undefined || clauses === null || clauses === "") return [];
  const list: unknown = typeof clauses === "string" ? JSON.parse(clauses) : clauses;
  if (!Array.isArray(list)) throw new Error("The stored clause configuration is not a list");
  return list as ClauseConfig[];
}
