import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  dayFormatOf,
  dayPlaceholder,
  firstWeekdayOf,
  isoDay,
  readDay,
  showDay,
  weekdayNames,
  type DayFormat,
} from "./dayText";

const US: DayFormat = { order: ["month", "day", "year"], separator: "/" };
const DE: DayFormat = { order: ["day", "month", "year"], separator: "." };
const ISO_ORDER: DayFormat = { order: ["year", "month", "day"], separator: "-" };

describe("dayFormatOf", () => {
  it.each([
    ["en-US", US, "MM/DD/YYYY"],
    ["de-DE", DE, "DD.MM.YYYY"],
    ["sv-SE", ISO_ORDER, "YYYY-MM-DD"],
  ])("%s writes days as %j (%s)", (locale, format, placeholder) => {
    expect(dayFormatOf(locale)).toEqual(format);
    expect(dayPlaceholder(dayFormatOf(locale))).toBe(placeholder);
  });
});

describe("readDay", () => {
  it.each([
    ["", US, { kind: "empty" }],
    ["   ", US, { kind: "empty" }],
    ["03/07/2025", US, { kind: "day", iso: "2025-03-07" }],
    ["3/7/2025", US, { kind: "day", iso: "2025-03-07" }],
    ["3-7-2025", US, { kind: "day", iso: "2025-03-07" }],
    ["07.03.2025", DE, { kind: "day", iso: "2025-03-07" }],
    ["2025-03-07", US, { kind: "day", iso: "2025-03-07" }],
    ["2025-03-07", DE, { kind: "day", iso: "2025-03-07" }],
    ["02/29/2024", US, { kind: "day", iso: "2024-02-29" }],
    ["02/29/2025", US, { kind: "unfinished" }],
    ["13/01/2025", US, { kind: "unfinished" }],
    ["03/07/25", US, { kind: "unfinished" }],
    ["03/07", US, { kind: "unfinished" }],
    ["03/07/2025/1", US, { kind: "unfinished" }],
    ["March 7 2025", US, { kind: "unfinished" }],
    ["003/07/2025", US, { kind: "unfinished" }],
    ["00/07/2025", US, { kind: "unfinished" }],
  ] as const)("%j in %j reads as %j", (text, format, read) => {
    expect(readDay(text, format)).toEqual(read);
  });

  it("reads back every real day as it is shown, in every order", () => {
    fc.assert(
      fc.property(
        fc.date({ min: new Date(Date.UTC(1000, 0, 1)), max: new Date(Date.UTC(9999, 11, 31)), noInvalidDate: true }),
        fc.constantFrom(US, DE, ISO_ORDER),
        (date, format) => {
          const iso = isoDay(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate())!;
          expect(iso).not.toBeNull();
          expect(readDay(showDay(iso, format), format)).toEqual({ kind: "day", iso });
        },
      ),
    );
  });
});

describe("showDay", () => {
  it("shows a stored day in the user's order and any other text as it is", () => {
    expect(showDay("2025-03-07", US)).toBe("03/07/2025");
    expect(showDay("2025-03-07", DE)).toBe("07.03.2025");
    expect(showDay("", US)).toBe("");
    expect(showDay("2025-02-30", US)).toBe("2025-02-30");
  });
});

describe("the calendar's week", () => {
  it.each([
    ["en-US", 0, /^Sun/],
    ["de-DE", 1, /^Mo/],
    ["en-GB", 1, /^Mon/],
  ])("in %s starts on day %d (%s)", (locale, first, name) => {
    expect(firstWeekdayOf(locale)).toBe(first);
    const names = weekdayNames(first, locale);
    expect(names).toHaveLength(7);
    expect(names[0]).toMatch(name);
    expect(new Set(names).size).toBe(7);
  });
});
