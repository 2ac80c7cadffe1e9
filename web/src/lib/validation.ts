// The forms' checks before a record is sent: the field rules, one rule set per kind of record and
// the extra rules applied when an entity is created. A rule set reports every failing field, in
// field order, and never throws; keys it does not list are ignored. Nothing here trims a value
// except the state rule and the create-time rules.
import { z } from "zod";
import { US_STATES } from "./options";

export type ValidationProblem = { field: string; message: string };

export const US_STATE_CODES: ReadonlySet<string> = new Set([
  ...Object.keys(US_STATES),
  "DC",
  "PR",
  "VI",
  "GU",
  "MP",
  "AS",
]);

export const US_STATE_FULL_NAMES: ReadonlySet<string> = new Set([
  ...Object.values(US_STATES).map((name) => name.toLowerCase()),
  "district of columbia",
  "puerto rico",
  "virgin islands",
  "guam",
  "northern mariana islands",
  "american samoa",
]);

export const US_STATE_ABBREVIATIONS: ReadonlySet<string> = new Set(
  (
    "ala alas ariz ark calif cal colo conn del fla ga haw ida ill ind kans kan ky kent la me md mass " +
    "mich minn miss mo mont neb nev nh nj nm nmex ny nc nd ndak oh okla ore oreg pa ri sc sd sdak " +
    "tenn tex ut vt va wash wva wis wisc wyo dc"
  ).split(" "),
);

export const EIN_PATTERN = /^\d{2}-\d{7}$/;
export const SSN_PATTERN = /^\d{3}-\d{2}-\d{4}$/;

// Without the `u` flag, case-insensitive matching maps no character outside ASCII onto an ASCII
// letter, so only ASCII letters are accepted.
const EMAIL_PATTERN = /^(?!\.)(?!.*\.\.)([A-Z0-9_'+\-.]*)[A-Z0-9_+-]@([A-Z0-9][A-Z0-9-]*\.)+[A-Z]{2,}$/i;
const ZIP_PATTERN = /^(exempt|\d{5}(-\d{4})?)$/i;
const ABBREVIATION_PATTERN = /^[A-Za-z]+\.?$/;

// A state as a code (CA), a full name (california) or a common abbreviation (Calif.), in any
// letter case; blank is valid, since the field is optional.
export function isValidUsState(text: string): boolean {
  const state = text.trim();
  if (state === "") return true;
  if (US_STATE_CODES.has(state.toUpperCase())) return true;
  if (US_STATE_FULL_NAMES.has(state.toLowerCase())) return true;
  return ABBREVIATION_PATTERN.test(state) && US_STATE_ABBREVIATIONS.has(state.replace(".", "").toLowerCase());
}

function digitCount(text: string): number {
  return text.replace(/[^0-9]/g, "").length;
}

// An optional text field that, when not empty, must pass `accepts`.
function optionalCheckedText(accepts: (text: string) => boolean, message: string) {
  return z
    .string()
    .refine((text) => text === "" || accepts(text), message)
    .optional();
}

export const emailRule = optionalCheckedText((text) => EMAIL_PATTERN.test(text), "Invalid email address");

export const phoneRule = optionalCheckedText((text) => {
  const count = digitCount(text);
  return count >= 10 && count <= 15;
}, "Phone must be 10-15 digits (include country code for non-US numbers)");

export const stateRule = optionalCheckedText(
  isValidUsState,
  "Must be a valid US state (2-letter code, abbreviation, or full name)",
);

export const zipRule = optionalCheckedText(
  (text) => ZIP_PATTERN.test(text),
  'Must be 5-digit ZIP, ZIP+4 format, or "exempt"',
);

const optionalText = z.string().optional();
const optionalBoolean = z.boolean().optional();

// A required text with its two length checks; both are reported for the empty text, so the first
// message shown is the "required" one.
function requiredName(requiredMessage: string) {
  return z
    .string({ required_error: requiredMessage })
    .min(1, requiredMessage)
    .min(2, "Name must be at least 2 characters");
}

function requiredText(message: string) {
  return z.string({ required_error: message }).min(1, message);
}

const nameRule = requiredName("Name is required");

const personFields = {
  name: nameRule,
  email: emailRule,
  phone: phoneRule,
  address: optionalText,
  city: optionalText,
  state: stateRule,
  zip: zipRule,
};

export const grantorSchema = z.object({
  ...personFields,
  conditions: optionalText,
});

const TRUSTEE_ROLE_MESSAGE = "Role must be primary, successor, or co-trustee";

export const trusteeSchema = z.object({
  ...personFields,
  role: z.enum(["primary", "successor", "co_trustee"], { errorMap: () => ({ message: TRUSTEE_ROLE_MESSAGE }) }),
  compensation: optionalText,
  successor_for: optionalText,
});

export const beneficiarySchema = z.object({
  ...personFields,
  relationship: optionalText,
  percentage: z
    .number()
    .min(0, "Percentage cannot be negative")
    .max(100, "Percentage cannot exceed 100")
    .nullable()
    .optional(),
  is_primary: optionalBoolean,
  conditions: optionalText,
  date_of_birth: optionalText,
});

export const representativeSchema = z.object({
  ...personFields,
  authority: optionalText,
});

export const trustProtectorSchema = z.object({
  ...personFields,
  powers: optionalText,
  conditions: optionalText,
});

export const assetSchema = z.object({
  name: nameRule,
  type: requiredText("Asset type is required"),
  description: optionalText,
  value: z.number().min(0, "Value cannot be negative").nullable().optional(),
  account_number: optionalText,
  institution: optionalText,
  location: optionalText,
  allocated_to: z.string().nullable().optional(),
  notes: optionalText,
});

export const documentSchema = z.object({
  name: requiredName("Document name is required"),
  type: optionalText,
  is_notarized: optionalBoolean,
});

const voteCount = z.number().int("Must be a whole number").min(0, "Cannot be negative").nullable().optional();

export const meetingMinuteSchema = z.object({
  meeting_date: requiredText("Meeting date is required"),
  meeting_name: optionalText,
  meeting_time: optionalText,
  meeting_type: optionalText,
  location: optionalText,
  attendees: optionalText,
  agenda: optionalText,
  discussion: optionalText,
  decisions: optionalText,
  votes_for: voteCount,
  votes_against: voteCount,
  votes_abstain: voteCount,
  action_items: optionalText,
  next_meeting_date: optionalText,
  conducted_by: optionalText,
  notes: optionalText,
});

const taxIdType = z.enum(["ein", "ssn"], { errorMap: () => ({ message: "Select EIN or SSN" }) });
const taxIdValue = requiredText("Tax ID is required");
const TAX_ID_FORMAT_MESSAGE = "Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)";

// The format check depends on the type and must run even when the value is empty, which a plain
// object schema would skip once a field has failed; so the fields are checked one by one here.
export const taxIdSchema = z.object({ type: z.unknown(), value: z.unknown() }).superRefine((record, ctx) => {
  const type = taxIdType.safeParse(record.type);
  const value = taxIdValue.safeParse(record.value);
  for (const [field, result] of [
    ["type", type],
    ["value", value],
  ] as const) {
    if (!result.success) {
      for (const issue of result.error.issues) ctx.addIssue({ ...issue, path: [field, ...issue.path] });
    }
  }
  if (!type.success) return;
  const pattern = type.data === "ein" ? EIN_PATTERN : SSN_PATTERN;
  if (typeof record.value !== "string" || !pattern.test(record.value)) {
    ctx.addIssue({ code: z.ZodIssueCode.custom, path: ["value"], message: TAX_ID_FORMAT_MESSAGE });
  }
});

// Every problem of a rule set in its order, keyed by the record field it concerns; empty when the
// record passes.
export function validationProblems(schema: z.ZodTypeAny, record: unknown): ValidationProblem[] {
  const result = schema.safeParse(record);
  if (result.success) return [];
  return result.error.issues.map((issue) => ({ field: String(issue.path[0] ?? ""), message: issue.message }));
}

// The message a form shows beside each field: the first one reported for it.
export function firstMessageByField(problems: readonly ValidationProblem[]): Record<string, string> {
  const messages: Record<string, string> = {};
  for (const problem of problems) {
    if (!Object.prototype.hasOwnProperty.call(messages, problem.field)) messages[problem.field] = problem.message;
  }
  return messages;
}

const PERSON_ENTITY_TYPES: ReadonlySet<string> = new Set([
  "beneficiary",
  "trustee",
  "grantor",
  "representative",
  "trust_protector",
]);

function isBlank(value: unknown): boolean {
  return value === undefined || value === null || (typeof value === "string" && value.trim() === "");
}

function isFilledText(value: unknown): boolean {
  return typeof value === "string" && value.trim() !== "";
}

// Rules that hold only for a new entity, checked after its rule set has passed, on the data about
// to be sent. `entityType` is the singular key the entity commands take.
export function validateEntityForCreate(entityType: string, data: Record<string, unknown>): ValidationProblem[] {
  const problems: ValidationProblem[] = [];
  const name = entityType === "meeting_minute" ? data.meeting_date : data.name;
  if (isBlank(name)) problems.push({ field: "name", message: "Name is required" });
  if (PERSON_ENTITY_TYPES.has(entityType)) {
    if (isBlank(data.email)) problems.push({ field: "email", message: "Email is required" });
    if (!isFilledText(data.address) && !isFilledText(data.phone)) {
      problems.push({ field: "contact", message: "Either address or phone is required" });
    }
  }
  if (entityType === "asset" && (data.type === undefined || data.type === null || data.type === "")) {
    problems.push({ field: "type", message: "Asset type is required" });
  }
  return problems;
}
