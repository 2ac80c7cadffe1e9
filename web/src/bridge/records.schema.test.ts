import { fc, test as prop } from "@fast-check/vitest";
import { z } from "zod";
import { describe, expect, it } from "vitest";
import { isTrustRecord, trustListReply, trustReply } from "./records.schema";

// Any JSON value, and records made of the trust's members with values of every kind, some
// members missing and others added.
const anyValue = fc.oneof(
  fc.string(),
  fc.boolean(),
  fc.double(),
  fc.constant(null),
  fc.constant(undefined),
  fc.array(fc.nat(), { maxLength: 2 }),
  fc.dictionary(fc.string(), fc.nat(), { maxKeys: 2 }),
);
const members = [
  "id",
  "name",
  "type",
  "state",
  "created_at",
  "updated_at",
  "established_date",
  "effective_date",
  "terms",
  "trust_settings",
  "is_draft",
  "is_encrypted",
  "terms_notarized",
];
const fitting = (key: string) =>
  ["id", "name", "type"].includes(key)
    ? fc.string()
    : key.startsWith("is_") || key === "terms_notarized"
      ? fc.oneof(fc.boolean(), fc.constant(null))
      : fc.oneof(fc.string(), fc.constant(null));
const record = fc
  .tuple(
    fc.record(Object.fromEntries(members.map((k) => [k, fitting(k)])), {
      requiredKeys: ["id", "name", "type"],
    }),
    fc.dictionary(fc.constantFrom(...members, "extra"), anyValue, { maxKeys: 2 }),
    fc.boolean(),
  )
  .map(([good, spoiled, spoil]) => (spoil ? { ...good, ...spoiled } : good));
const value = fc.oneof(record, anyValue);

describe("the trust list's check", () => {
  prop.prop([value])("accepts a record exactly when the general check does", (v) => {
    expect(isTrustRecord(v)).toBe(trustReply.safeParse(v).success);
  });

  prop.prop([fc.array(value, { maxLength: 5 })])(
    "accepts a list exactly when the general check does, as it came",
    (list) => {
      const general = z.array(trustReply).safeParse(list);
      const fast = trustListReply.safeParse(list);
      expect(fast.success).toBe(general.success);
      if (fast.success && general.success) expect(fast.data).toEqual(general.data);
    },
  );

  it.each([
    ["no list", { id: "t" }],
    ["a record without its id", [{ name: "A", type: "living" }]],
    ["a flag given as text", [{ id: "t", name: "A", type: "living", is_draft: "yes" }]],
    ["a text given as a number", [{ id: "t", name: "A", type: "living", terms: 1 }]],
    ["a list in the place of a record", [["t"]]],
  ])("refuses %s", (_name, reply) => {
    expect(trustListReply.safeParse(reply).success).toBe(false);
  });
});
