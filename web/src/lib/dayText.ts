// Days as the date fields show and read them: in the user's order of day, month and year with
// the user's separators ("03/07/2025" in the United States, "07.03.2025" in Germany), and as the
// year-month-day text the page stores ("2025-03-07"). Pure functions; the locale is passed in.

export type DayPart = "year" | "month" | "day";

// The user's way of writing a day: its parts in order and the separator between them.
export type DayFormat = { order: readonly [DayPart, DayPart, DayPart]; separator: string };

const FALLBACK: DayFormat = { order: ["year", "month", "day"], separator: "-" };

export function dayFormatOf(locale?: string | string[]): DayFormat {
  let parts: Intl.DateTimeFormatPart[];
  try {
    parts = new Intl.DateTimeFormat(locale, { year: "numeric", month: "2-digit", day: "2-digit" }).formatToParts(
      new Date(2001, 10, 22),
    );
  } catch {
    return FALLBACK;
  }
  const order = parts.flatMap((p) => (p.type === "year" || p.type === "month" || p.type === "day" ? [p.type] : []));
  const literal = parts.find((p) => p.type === "literal")?.value.trim() ?? "";
  if (order.length !== 3 || new Set(order).size !== 3) return FALLBACK;
  return { order: order as unknown as DayFormat["order"], separator: literal === "" ? "-" : literal };
}

const PART_MARK: Record<DayPart, string> = { year: "YYYY", month: "MM", day: "DD" };

// "MM/DD/YYYY": what an empty field shows.
export function dayPlaceholder(format: DayFormat): string {
  return format.order.map((p) => PART_MARK[p]).join(format.separator);
}

const pad = (n: number, width: number) => String(n).padStart(width, "0");

// The stored text of a real day, or null.
export function isoDay(year: number, month: number, day: number): string | null {
  if (!Number.isInteger(year) || year < 1000 || year > 9999) return null;
  if (!Number.isInteger(month) || month < 1 || month > 12) return null;
  const days = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (!Number.isInteger(day) || day < 1 || day > days) return null;
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

const ISO = /^(\d{4})-(\d{2})-(\d{2})$/;

// The parts of a stored day, or null for any other text.
export function isoParts(text: string): { year: number; month: number; day: number } | null {
  const m = ISO.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  return isoDay(year, month, day) === null ? null : { year, month, day };
}

// A stored day as the user writes it; any other text is shown as it is.
export function showDay(iso: string, format: DayFormat): string {
  const parts = isoParts(iso);
  if (!parts) return iso;
  return format.order.map((p) => pad(parts[p], p === "year" ? 4 : 2)).join(format.separator);
}

export type ReadDay = { kind: "empty" } | { kind: "day"; iso: string } | { kind: "unfinished" };

// What the user typed: nothing, a real day (in the user's order with any separators, or as
// year-month-day), or text that is not yet one.
export function readDay(text: string, format: DayFormat): ReadDay {
  const typed = text.trim();
  if (typed === "") return { kind: "empty" };
  const groups = typed.split(/[^0-9]+/).filter((g) => g !== "");
  if (groups.length !== 3 || /[^0-9\s./-]/.test(typed)) return { kind: "unfinished" };
  // A first group of four digits is a year, whatever the user's order: a pasted stored day.
  const order: readonly DayPart[] = groups[0].length === 4 ? ["year", "month", "day"] : format.order;
  const value = { year: 0, month: 0, day: 0 };
  for (let i = 0; i < 3; i++) {
    const group = groups[i];
    if (order[i] === "year" ? group.length !== 4 : group.length > 2) return { kind: "unfinished" };
    value[order[i]] = Number(group);
  }
  const iso = isoDay(value.year, value.month, value.day);
  return iso === null ? { kind: "unfinished" } : { kind: "day", iso };
}

// The day a week starts on in the user's calendar, 0 for Sunday to 6 for Saturday: Sunday where
// the locale does not say.
export function firstWeekdayOf(locale?: string): number {
  try {
    const tag = locale ?? new Intl.DateTimeFormat().resolvedOptions().locale;
    const place = new Intl.Locale(tag) as Intl.Locale & {
      weekInfo?: { firstDay: number };
      getWeekInfo?: () => { firstDay: number };
    };
    const firstDay = (place.getWeekInfo?.() ?? place.weekInfo)?.firstDay;
    return typeof firstDay === "number" && firstDay >= 1 && firstDay <= 7 ? firstDay % 7 : 0;
  } catch {
    return 0;
  }
}

// The short names of the week's days in the user's language, from `first` on.
export function weekdayNames(first: number, locale?: string): string[] {
  const name = new Intl.DateTimeFormat(locale, { weekday: "short", timeZone: "UTC" });
  // 2023-01-01 was a Sunday.
  return Array.from({ length: 7 }, (_, i) => name.format(new Date(Date.UTC(2023, 0, 1 + ((first + i) % 7)))));
}
