// Pure conversions between the trust page's form fields, the records the back end returns and
// the objects the page sends.

// A personal value as a card shows it: every character but the last `visible` replaced by "*".
export function maskValue(value: string | null | undefined, visible: number): string {
  if (!value) return "-";
  const chars = Array.from(value);
  if (chars.length <= visible) return "*".repeat(chars.length);
  return "*".repeat(chars.length - visible) + chars.slice(-visible).join("");
}

// A stored text field as the form shows it.
export function text(record: Record<string, unknown>, key: string): string {
  const value = record[key];
  return typeof value === "string" ? value : "";
}

// An optional field for the validation object: left out when empty.
export function textOrAbsent(value: string): string | undefined {
  return value === "" ? undefined : value;
}

// An optional field for the data object: null when empty.
export function textOrNull(value: string): string | null {
  return value === "" ? null : value;
}

// A number field's text; an emptied field counts as 0.
export function fieldNumber(value: string): number {
  if (value.trim() === "") return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function zeroAsNull(n: number): number | null {
  return n === 0 ? null : n;
}

// Dollars typed in the form to the whole cents stored; the product is rounded so that 0.1 + 0.2
// style binary fractions never store 30.000000000000004 cents.
export function dollarsToCents(dollars: number): number {
  return Math.round(dollars * 100);
}

export function centsToDollars(cents: unknown): number {
  return typeof cents === "number" ? cents / 100 : 0;
}

// An asset's description holds its transfer wording first, separated by a line "---".
export function joinDescription(wording: string, description: string): string | null {
  if (wording !== "" && description !== "") return `${wording}\n\n---\n\n${description}`;
  if (wording !== "") return wording;
  if (description !== "") return description;
  return null;
}

export type SplitDescription = { wording: string; description: string; effectiveDate: string | null };

export function splitDescription(stored: string): SplitDescription {
  if (!stored.includes("---")) return { wording: "", description: stored, effectiveDate: null };
  const pieces = stored.split("---");
  const wording = pieces[0].trim();
  const date = /\d{4}-\d{2}-\d{2}/.exec(wording);
  return { wording, description: (pieces[1] ?? "").trim(), effectiveDate: date ? date[0] : null };
}

export const EFFECTIVE_DATE_PLACEHOLDER = "{{EFFECTIVE_DATE}}";

// A new effective date fills the wording's first remaining placeholder, and only that one.
export function applyEffectiveDate(wording: string, date: string): string {
  return wording === "" ? wording : wording.replace(EFFECTIVE_DATE_PLACEHOLDER, () => date);
}

export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

// A meeting's day is sent as midnight UTC of that day and read back as its UTC calendar day.
export function meetingDayToTimestamp(day: string): string {
  return `${day}T00:00:00.000Z`;
}

export function meetingTimestampToDay(stored: string | null | undefined): string {
  if (!stored) return "";
  const at = new Date(stored);
  return Number.isNaN(at.getTime()) ? "" : at.toISOString().slice(0, 10);
}
