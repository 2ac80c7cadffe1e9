import { describe, expect, it } from "vitest";
import { bareRecoveryCode, failedUnlockText, formatCountdown, formatRecoveryCode } from "./lockout";

describe("formatCountdown", () => {
  it.each([
    [300, "5:00"],
    [299, "4:59"],
    [59, "0:59"],
    [0, "0:00"],
    [3600, "60:00"],
  ])("%i is %s", (s, text) => {
    expect(formatCountdown(s)).toBe(text);
  });
});

describe("formatRecoveryCode", () => {
  it.each([
    ["ab", "AB"],
    ["abcd", "ABCD"],
    ["abcde", "ABCD-E"],
    ["abcd efgh", "ABCD-EFGH"],
    ["abcdefghi", "ABCD-EFGH-I"],
    ["a-bcd-efgh-ijk-l", "ABCD-EFGH-IJKL"],
    ["ABCDEFGHIJKLMNOP", "ABCD-EFGH-IJKL"],
    ["  x7k2 9pq4 m3n8 ", "X7K2-9PQ4-M3N8"],
    ["é!@", ""],
  ])("%j shows as %j", (typed, shown) => {
    expect(formatRecoveryCode(typed)).toBe(shown);
  });

  it("is sent without hyphens", () => {
    expect(bareRecoveryCode(formatRecoveryCode("abcd-efgh-ijkl"))).toBe("ABCDEFGHIJKL");
  });
});

describe("failedUnlockText", () => {
  it.each([
    [1, 0, "Incorrect passphrase. 2 attempts remaining."],
    [2, null, "Incorrect passphrase. 1 attempt remaining."],
    [3, 300, "Too many failed attempts. Try again in 5:00"],
    [0, undefined, "Incorrect passphrase. 3 attempts remaining."],
  ])("%i failures with lockout %j", (failed, lockout, text) => {
    expect(failedUnlockText(failed, lockout)).toBe(text);
  });
});
