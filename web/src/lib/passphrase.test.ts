import { describe, expect, it } from "vitest";
import { newPassphraseError, passphraseRequirements, passphraseStrength, validatePassphrase } from "./passphrase";

describe("validatePassphrase", () => {
  it.each([
    ["abcdefgh", "Passphrase must include at least one number"],
    ["abcdefg1", "Passphrase must include at least one symbol (!@#$%^&*...)"],
    ["abcdef1!", null],
    ["ab1!ab1", "Passphrase must be at least 8 characters"],
    ["", "Passphrase must be at least 8 characters"],
    // A non-ASCII letter counts as a symbol here; the back end decides otherwise.
    ["abcdéfg1", null],
    // Length counts UTF-16 units: one emoji is two, so seven characters pass.
    ["ab1!🙂xy", null],
  ])("%j gives %j", (input, message) => {
    expect(validatePassphrase(input)).toBe(message);
  });
});

describe("passphraseStrength", () => {
  it.each([
    ["", 0, ""],
    ["abc", 1, "Weak"],
    ["abcdefgh", 1, "Weak"],
    ["Abcdefg1", 2, "Medium"],
    ["Abcdefghij1!", 3, "Strong"],
    ["Abcdefgh1!", 3, "Strong"],
  ])("%j is level %i %j", (input, level, text) => {
    const s = passphraseStrength(input);
    expect([s.level, s.text]).toEqual([level, text]);
  });
});

describe("passphraseRequirements", () => {
  it("follows both fields; an empty pair does not match", () => {
    const met = (p: string, c: string) => passphraseRequirements(p, c).map((r) => r.met);
    expect(met("", "")).toEqual([false, false, false, false]);
    expect(met("abcdef1!", "abcdef1")).toEqual([true, true, true, false]);
    expect(met("abcdef1!", "abcdef1!")).toEqual([true, true, true, true]);
    expect(passphraseRequirements("", "").map((r) => r.label)).toEqual([
      "At least 8 characters",
      "Include a number",
      "Include a symbol",
      "Passphrases match",
    ]);
  });
});

describe("newPassphraseError", () => {
  it.each([
    ["abcdefgh", "abcdefgh", "Passphrase must include at least one number"],
    ["abcdefgh", "other", "Passphrase must include at least one number"],
    ["abcdef1!", "abcdef1?", "Passphrases do not match"],
    ["abcdef1!", "abcdef1!", null],
  ])("%j confirmed by %j gives %j", (p, c, message) => {
    expect(newPassphraseError(p, c)).toBe(message);
  });
});
