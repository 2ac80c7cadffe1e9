import { describe, expect, it } from "vitest";
import {
  applyEffectiveDate,
  dollarsToCents,
  joinDescription,
  maskValue,
  meetingDayToTimestamp,
  meetingTimestampToDay,
  splitDescription,
} from "./entityValues";

describe("maskValue", () => {
  it.each([
    ["", 4, "-"],
    [null, 4, "-"],
    ["a@bc", 4, "****"],
    ["(555) 123-4567", 4, "**********4567"],
    ["12 Elm Street, Salem", 6, "************** Salem"],
    ["12-3456789", 4, "******6789"],
    // Characters outside the basic plane count once.
    ["😀😀😀😀😀", 4, "*😀😀😀😀"],
  ])("%j with %i visible", (value, visible, expected) => {
    expect(maskValue(value, visible)).toBe(expected);
  });
});

describe("asset description", () => {
  it.each([
    ["W", "D", "W\n\n---\n\nD"],
    ["W", "", "W"],
    ["", "D", "D"],
    ["", "", null],
  ])("joins %j and %j", (wording, description, stored) => {
    expect(joinDescription(wording, description)).toBe(stored);
  });

  it("splits what it joined and takes the first date of the wording", () => {
    const wording = "Transferred on 2026-04-01, recorded 2026-05-02.";
    expect(splitDescription(joinDescription(wording, "  Notes here ")!)).toEqual({
      wording,
      description: "Notes here",
      effectiveDate: "2026-04-01",
    });
  });

  it.each([
    ["a text without the line", "plain notes", { wording: "", description: "plain notes", effectiveDate: null }],
    [
      "a stored text holding --- without wording",
      "before --- after --- dropped",
      { wording: "before", description: "after", effectiveDate: null },
    ],
  ])("%s", (_, stored, expected) => {
    expect(splitDescription(stored)).toEqual(expected);
  });
});

describe("applyEffectiveDate", () => {
  it("fills the first placeholder only, then leaves the wording alone", () => {
    const first = applyEffectiveDate("On {{EFFECTIVE_DATE}} and {{EFFECTIVE_DATE}}", "2026-01-15");
    expect(first).toBe("On 2026-01-15 and {{EFFECTIVE_DATE}}");
    const second = applyEffectiveDate(first, "2026-02-01");
    expect(second).toBe("On 2026-01-15 and 2026-02-01");
    expect(applyEffectiveDate(second, "2026-03-01")).toBe(second);
  });

  it("takes the date literally, even with replacement patterns in it", () => {
    expect(applyEffectiveDate("x {{EFFECTIVE_DATE}}", "$&$&")).toBe("x $&$&");
  });
});

describe("money and meeting days", () => {
  it.each([
    [2.5, 250],
    [0.29, 29],
    [1234567.89, 123456789],
    [0, 0],
  ])("%f dollars are %i whole cents", (dollars, cents) => {
    expect(dollarsToCents(dollars)).toBe(cents);
  });

  it("sends a meeting day as midnight UTC and reads back the same day", () => {
    const stored = meetingDayToTimestamp("2026-01-15");
    expect(stored).toBe("2026-01-15T00:00:00.000Z");
    expect(meetingTimestampToDay(stored)).toBe("2026-01-15");
    expect(meetingTimestampToDay("not a date")).toBe("");
    expect(meetingTimestampToDay(null)).toBe("");
  });
});
