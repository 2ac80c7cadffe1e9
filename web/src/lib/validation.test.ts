import { describe, expect, it } from "vitest";
import type { ZodTypeAny } from "zod";
import { US_STATES } from "./options";
import {
  US_STATE_ABBREVIATIONS,
  US_STATE_CODES,
  US_STATE_FULL_NAMES,
  assetSchema,
  beneficiarySchema,
  documentSchema,
  emailRule,
  firstMessageByField,
  grantorSchema,
  isValidUsState,
  meetingMinuteSchema,
  phoneRule,
  representativeSchema,
  stateRule,
  taxIdSchema,
  trustProtectorSchema,
  trusteeSchema,
  validateEntityForCreate,
  validationProblems,
  zipRule,
} from "./validation";

const EMAIL = "Invalid email address";
const PHONE = "Phone must be 10-15 digits (include country code for non-US numbers)";
const STATE = "Must be a valid US state (2-letter code, abbreviation, or full name)";
const ZIP = 'Must be 5-digit ZIP, ZIP+4 format, or "exempt"';
const NAME_REQUIRED = "Name is required";
const NAME_SHORT = "Name must be at least 2 characters";
const TAX_FORMAT = "Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)";

function messages(schema: ZodTypeAny, value: unknown): string[] {
  return validationProblems(schema, value).map((p) => p.message);
}

describe("field rules", () => {
  it.each([
    // e-mail
    [emailRule, "jane.q.doe@example.com", null],
    [emailRule, "o'brien+trust_1@mail.example.co.uk", null],
    [emailRule, "JANE@EXAMPLE.COM", null],
    [emailRule, "a-b@x-y.example.org", null],
    [emailRule, "", null],
    [emailRule, undefined, null],
    [emailRule, ".jane@example.com", EMAIL],
    [emailRule, "jane..doe@example.com", EMAIL],
    [emailRule, "jane@example..com", EMAIL],
    [emailRule, "jane.@example.com", EMAIL],
    [emailRule, "jane@localhost", EMAIL],
    [emailRule, "jane@-example.com", EMAIL],
    [emailRule, "jane@example.c", EMAIL],
    [emailRule, "jane@example.com ", EMAIL],
    [emailRule, "jane doe@example.com", EMAIL],
    [emailRule, "jane@example.co1", EMAIL],
    // The Kelvin sign folds to "k" only under Unicode case folding: letters are ASCII only.
    [emailRule, "jane@example.\u212Aa", EMAIL],
    [emailRule, "j\u00e9r\u00f4me@example.com", EMAIL],
    // telephone: 10 to 15 digits, everything else ignored
    [phoneRule, "(555) 123-4567", null],
    [phoneRule, "+44 20 7946 0958", null],
    [phoneRule, "123456789012345", null],
    [phoneRule, "", null],
    [phoneRule, "555-1234", PHONE],
    [phoneRule, "1234567890123456", PHONE],
    [phoneRule, "call me", PHONE],
    // state
    [stateRule, "CA", null],
    [stateRule, "   ", null],
    [stateRule, "ZZ", STATE],
    // ZIP
    [zipRule, "12345", null],
    [zipRule, "12345-6789", null],
    [zipRule, "EXEMPT", null],
    [zipRule, "Exempt", null],
    [zipRule, "", null],
    [zipRule, "1234", ZIP],
    [zipRule, "123456", ZIP],
    [zipRule, "12345-678", ZIP],
    [zipRule, " 12345", ZIP],
    [zipRule, "12345 ", ZIP],
    [zipRule, "1234a", ZIP],
  ])("%#: %j gives %j", (rule, value, expected) => {
    expect(messages(rule, value)).toEqual(expected === null ? [] : [expected]);
  });

  it("rejects a value of another kind with a message naming the expected kind", () => {
    expect(messages(emailRule, 5)).toEqual(["Expected string, received number"]);
    expect(messages(phoneRule, null)).toEqual(["Expected string, received null"]);
  });
});

describe("isValidUsState", () => {
  it.each([
    "CA",
    "ca",
    "California",
    "CALIFORNIA",
    "Calif.",
    "calif",
    "Tex.",
    "NDak",
    "DC",
    "dc",
    " Tex. ",
    "PR",
    "Puerto Rico",
    "district of columbia",
    "Northern Mariana Islands",
    "  New York  ",
    "Wash.",
    "",
    "   ",
  ])("accepts %j", (state) => {
    expect(isValidUsState(state)).toBe(true);
  });

  it.each(["Cali", "Tex..", "New  York", "ZZ", ".tex", "Te.x", "D.C", "N. Dak", "Ontario", "1A", "C A"])(
    "rejects %j",
    (state) => {
      expect(isValidUsState(state)).toBe(false);
    },
  );

  it("holds 56 codes, 56 full names and 58 abbreviations, each accepted in its own form", () => {
    expect(US_STATE_CODES.size).toBe(56);
    expect(US_STATE_FULL_NAMES.size).toBe(56);
    expect(US_STATE_ABBREVIATIONS.size).toBe(58);
    for (const code of Object.keys(US_STATES)) expect(US_STATE_CODES.has(code)).toBe(true);
    for (const code of US_STATE_CODES) expect(isValidUsState(code.toLowerCase())).toBe(true);
    for (const name of US_STATE_FULL_NAMES) expect(isValidUsState(name.toUpperCase())).toBe(true);
    for (const abbreviation of US_STATE_ABBREVIATIONS) {
      const capitalised = abbreviation[0].toUpperCase() + abbreviation.slice(1);
      expect(isValidUsState(`${capitalised}.`)).toBe(true);
      expect(isValidUsState(abbreviation)).toBe(true);
    }
  });
});

const PERSON_SCHEMAS = [
  ["grantorSchema", grantorSchema],
  ["trusteeSchema", trusteeSchema],
  ["beneficiarySchema", beneficiarySchema],
  ["representativeSchema", representativeSchema],
  ["trustProtectorSchema", trustProtectorSchema],
] as const;

// What the people forms send for a complete record; the trustee's role is added where needed.
const PERSON = {
  name: "Jane Doe",
  email: "jane@example.com",
  phone: "(555) 123-4567",
  address: "1 Main St",
  city: "Springfield",
  state: "IL",
  zip: "62701",
};

describe.each(PERSON_SCHEMAS)("%s", (_, schema) => {
  const valid = { ...PERSON, role: "primary" };

  it("accepts a complete record, a bare name, and keys it does not list", () => {
    expect(validationProblems(schema, valid)).toEqual([]);
    expect(validationProblems(schema, { name: "Jo", role: "successor" })).toEqual([]);
    expect(validationProblems(schema, { ...valid, id: 7, trust_id: "t1", created_at: null })).toEqual([]);
  });

  it("reports every failing field in field order", () => {
    const record = { ...valid, zip: "1234", state: "ZZ", phone: "555", email: "x@y", name: "" };
    expect(validationProblems(schema, record)).toEqual([
      { field: "name", message: NAME_REQUIRED },
      { field: "name", message: NAME_SHORT },
      { field: "email", message: EMAIL },
      { field: "phone", message: PHONE },
      { field: "state", message: STATE },
      { field: "zip", message: ZIP },
    ]);
  });

  it.each([
    ["", [NAME_REQUIRED, NAME_SHORT]],
    [undefined, [NAME_REQUIRED]],
    ["J", [NAME_SHORT]],
    ["  ", []],
    ["Jo", []],
  ])("name %j gives %j", (name, expected) => {
    expect(messages(schema, { ...valid, name })).toEqual(expected);
  });
});

describe("trusteeSchema role", () => {
  it.each([
    ["primary", []],
    ["successor", []],
    ["co_trustee", []],
    ["co-trustee", ["Role must be primary, successor, or co-trustee"]],
    ["", ["Role must be primary, successor, or co-trustee"]],
    [undefined, ["Role must be primary, successor, or co-trustee"]],
  ])("%j gives %j", (role, expected) => {
    expect(messages(trusteeSchema, { ...PERSON, role })).toEqual(expected);
  });
});

describe("beneficiarySchema percentage", () => {
  it.each([
    [0, []],
    [33.33, []],
    [100, []],
    [null, []],
    [undefined, []],
    [100.5, ["Percentage cannot exceed 100"]],
    [-1, ["Percentage cannot be negative"]],
    ["50", ["Expected number, received string"]],
  ])("%j gives %j", (percentage, expected) => {
    expect(messages(beneficiarySchema, { ...PERSON, percentage })).toEqual(expected);
  });

  it("checks its other fields by kind", () => {
    expect(validationProblems(beneficiarySchema, { ...PERSON, is_primary: "yes", relationship: 3 })).toEqual([
      { field: "relationship", message: "Expected string, received number" },
      { field: "is_primary", message: "Expected boolean, received string" },
    ]);
  });
});

describe("assetSchema", () => {
  const asset = { name: "Family home", type: "real_estate", value: 45000000, allocated_to: null };

  it.each([
    [{}, []],
    [{ value: 0 }, []],
    [{ value: null, allocated_to: "b-1" }, []],
    [{ value: -1 }, ["Value cannot be negative"]],
    [{ type: "" }, ["Asset type is required"]],
    [{ type: undefined }, ["Asset type is required"]],
    [{ name: "H" }, [NAME_SHORT]],
    [
      { name: "", type: "", value: -5 },
      [NAME_REQUIRED, NAME_SHORT, "Asset type is required", "Value cannot be negative"],
    ],
  ])("%j changed gives %j", (change, expected) => {
    expect(messages(assetSchema, { ...asset, ...change })).toEqual(expected);
  });
});

describe("documentSchema", () => {
  it.each([
    [{ name: "Deed" }, []],
    [{ name: "Deed", type: "deed", is_notarized: true }, []],
    [{ name: "" }, ["Document name is required", NAME_SHORT]],
    [{}, ["Document name is required"]],
    [{ name: "D" }, [NAME_SHORT]],
  ])("%j gives %j", (record, expected) => {
    expect(messages(documentSchema, record)).toEqual(expected);
  });
});

describe("meetingMinuteSchema", () => {
  const minute = { meeting_date: "2024-03-01", meeting_name: "Annual review" };

  it.each([
    [{}, []],
    [{ votes_for: 3, votes_against: 0, votes_abstain: null }, []],
    [{ meeting_date: "" }, ["Meeting date is required"]],
    [{ meeting_date: undefined }, ["Meeting date is required"]],
    [{ votes_for: 2.5 }, ["Must be a whole number"]],
    [{ votes_against: -1 }, ["Cannot be negative"]],
    [{ votes_abstain: -2.5 }, ["Must be a whole number", "Cannot be negative"]],
    [
      { meeting_date: "", votes_for: 1.5, votes_abstain: -1 },
      ["Meeting date is required", "Must be a whole number", "Cannot be negative"],
    ],
  ])("%j changed gives %j", (change, expected) => {
    expect(messages(meetingMinuteSchema, { ...minute, ...change })).toEqual(expected);
  });

  it("reports a negative fraction first as not whole", () => {
    expect(firstMessageByField(validationProblems(meetingMinuteSchema, { ...minute, votes_for: -0.5 }))).toEqual({
      votes_for: "Must be a whole number",
    });
  });
});

describe("taxIdSchema", () => {
  it.each([
    [{ type: "ein", value: "12-3456789" }, []],
    [{ type: "ssn", value: "123-45-6789" }, []],
    [{ type: "ein", value: "123-45-6789" }, [["value", TAX_FORMAT]]],
    [{ type: "ssn", value: "12-3456789" }, [["value", TAX_FORMAT]]],
    [{ type: "ein", value: "123456789" }, [["value", TAX_FORMAT]]],
    [{ type: "ein", value: " 12-3456789" }, [["value", TAX_FORMAT]]],
    [
      { type: "ein", value: "" },
      [
        ["value", "Tax ID is required"],
        ["value", TAX_FORMAT],
      ],
    ],
    [
      { type: "ssn" },
      [
        ["value", "Tax ID is required"],
        ["value", TAX_FORMAT],
      ],
    ],
    [{ value: "12-3456789" }, [["type", "Select EIN or SSN"]]],
    [
      { type: "itin", value: "" },
      [
        ["type", "Select EIN or SSN"],
        ["value", "Tax ID is required"],
      ],
    ],
    [{ type: "EIN", value: "12-3456789" }, [["type", "Select EIN or SSN"]]],
  ])("%j gives %j", (record, expected) => {
    expect(validationProblems(taxIdSchema, record).map((p) => [p.field, p.message])).toEqual(expected);
  });

  it("shows 'Tax ID is required' first for an empty value", () => {
    expect(messages(taxIdSchema, { type: "ssn", value: "" })[0]).toBe("Tax ID is required");
  });
});

describe("validateEntityForCreate", () => {
  const contactProblem = { field: "contact", message: "Either address or phone is required" };
  const emailProblem = { field: "email", message: "Email is required" };
  const nameProblem = { field: "name", message: NAME_REQUIRED };

  it.each([
    ["beneficiary", { name: "Jane", email: "j@x.com", phone: "5551234567" }, []],
    ["grantor", { name: "Jane", email: "j@x.com", address: "1 Main St" }, []],
    ["trustee", { name: "Jane", email: "j@x.com", address: "", phone: "   " }, [contactProblem]],
    ["representative", { name: "Jane", address: "1 Main St" }, [emailProblem]],
    ["trust_protector", { name: "Jane", email: null, phone: "5551234567" }, [emailProblem]],
    ["beneficiary", { name: "Jane", email: "  " }, [emailProblem, contactProblem]],
    ["grantor", { name: "  ", email: "j@x.com", phone: "1" }, [nameProblem]],
    ["trustee", {}, [nameProblem, emailProblem, contactProblem]],
    ["beneficiary", { name: "Jane", email: "j@x.com", phone: 5551234567 }, [contactProblem]],
    ["meeting_minute", { meeting_date: "2024-03-01" }, []],
    ["meeting_minute", { name: "Annual", meeting_date: " " }, [nameProblem]],
    ["meeting_minute", { name: "Annual" }, [nameProblem]],
    ["document", { name: "Deed" }, []],
    ["document", { name: "" }, [nameProblem]],
    ["asset", { name: "House", type: "real_estate" }, []],
    ["asset", { name: "House", type: "" }, [{ field: "type", message: "Asset type is required" }]],
    ["asset", { name: "", type: null }, [nameProblem, { field: "type", message: "Asset type is required" }]],
  ])("%s %j gives %j", (entityType, data, expected) => {
    expect(validateEntityForCreate(entityType, data)).toEqual(expected);
  });

  it("lets a name of blanks pass the rule set but not the create-time rules", () => {
    const record = { name: "  ", email: "j@x.com", phone: "(555) 123-4567" };
    expect(validationProblems(beneficiarySchema, record)).toEqual([]);
    expect(validateEntityForCreate("beneficiary", record)).toEqual([nameProblem]);
  });
});

describe("firstMessageByField", () => {
  it("keeps the first message of each field in the order reported", () => {
    const problems = validationProblems(grantorSchema, { name: "", email: "bad", zip: "1" });
    expect(firstMessageByField(problems)).toEqual({ name: NAME_REQUIRED, email: EMAIL, zip: ZIP });
  });

  it("is not confused by field keys that name object members", () => {
    expect(firstMessageByField([{ field: "constructor", message: "m" }])).toEqual({ constructor: "m" });
  });
});
