import { describe, expect, it } from "vitest";
import {
  detectTaxIdType,
  formatEin,
  formatPhoneNumber,
  formatSsn,
  formatTaxId,
  maskDigits,
  withoutLeadingZeros,
} from "./format";

describe("formatPhoneNumber", () => {
  it.each([
    ["", ""],
    ["abc", ""],
    ["5", "(5"],
    ["555", "(555"],
    ["555 1", "(555) 1-"],
    ["555 123", "(555) 123-"],
    ["555 123 4", "(555) 123-4"],
    ["555 123 456", "(555) 123-456"],
    ["555 123 4567", "(555) 123-4567"],
    ["1 555 123 4567", "+1 (555) 123-4567"],
    ["+44 20 7946 0958", "+44 (207) 946-0958"],
    ["123456789012345", "+12345 (678) 901-2345"],
  ])("%j gives %j", (input, expected) => {
    expect(formatPhoneNumber(input)).toBe(expected);
  });

  it("keeps the hyphen while four to six digits are present, so deleting it alone changes nothing", () => {
    // The user removes the last digit of "(555) 12-", then the hyphen of "(555) 12-".
    expect(formatPhoneNumber("(555) 1-")).toBe("(555) 1-");
    expect(formatPhoneNumber("(555) 12")).toBe("(555) 12-");
  });

  it("is stable when applied to its own output", () => {
    for (const input of ["5", "555 1", "555 123 4567", "1 555 123 4567", "+44 20 7946 0958"]) {
      const once = formatPhoneNumber(input);
      expect(formatPhoneNumber(once)).toBe(once);
    }
  });
});

describe("tax identifier formatting", () => {
  it.each([
    [formatEin, "", ""],
    [formatEin, "12-", "12"],
    [formatEin, "123", "12-3"],
    [formatEin, "12 345 678 90", "12-3456789"],
    [formatEin, "ab12cd34", "12-34"],
    [formatSsn, "123-", "123"],
    [formatSsn, "123 4", "123-4"],
    [formatSsn, "12345", "123-45"],
    [formatSsn, "123 456", "123-45-6"],
    [formatSsn, "123 456 789 0", "123-45-6789"],
  ])("%o of %j gives %j", (format, input, expected) => {
    expect(format(input)).toBe(expected);
  });

  it("formatTaxId formats as an EIN only for the type ein", () => {
    expect(formatTaxId("ein", "123456789")).toBe("12-3456789");
    expect(formatTaxId("ssn", "123456789")).toBe("123-45-6789");
    expect(formatTaxId("", "123456789")).toBe("123-45-6789");
  });
});

describe("detectTaxIdType", () => {
  it.each([
    ["12-3456789", "ein"],
    ["123-45-6789", "ssn"],
    ["12 - 3456789", "ein"],
    ["1234567890", "ein"],
    ["123456789", "ssn"],
    ["1-23456789", "ssn"],
    ["1-234567890", "ein"],
    ["", "ssn"],
  ])("%j is %j", (input, expected) => {
    expect(detectTaxIdType(input)).toBe(expected);
  });
});

describe("maskDigits", () => {
  it.each([
    ["1234", undefined, "1234"],
    ["12345", undefined, "****2345"],
    ["555-123-4567", undefined, "****4567"],
    ["123-45-6789", undefined, "****6789"],
    ["Springfield", undefined, "Springfield"],
    ["", undefined, ""],
    ["12-3456789", 2, "****89"],
    ["12", 2, "12"],
    ["123", 0, "****"],
  ])("%j with %j visible gives %j", (input, visible, expected) => {
    expect(maskDigits(input, visible)).toBe(expected);
  });

  it("gives the empty text for an absent value", () => {
    expect(maskDigits(undefined)).toBe("");
    expect(maskDigits(null)).toBe("");
  });
});

describe("withoutLeadingZeros", () => {
  it.each([
    ["0100", "100"],
    ["01", "1"],
    ["000", "0"],
    ["0", "0"],
    ["0.5", "0.5"],
    ["00.5", "0.5"],
    ["-05", "-5"],
    ["", ""],
    ["100", "100"],
    ["1e3", "1e3"],
  ])("%j is typed as %j", (typed, shown) => {
    expect(withoutLeadingZeros(typed)).toBe(shown);
  });
});
