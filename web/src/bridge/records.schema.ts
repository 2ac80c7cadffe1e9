// The checks of the records the back end answers with (their types are in records.ts).
import { z } from "zod";
import { flag, shaped, text } from "./checked";
import type {
  Amendment,
  AmendmentClause,
  AmendmentSignature,
  AuditLog,
  GrantorVersion,
  TemplateSummary,
  Trust,
  TrustEntities,
} from "./records";

// A trust's members: three texts it always has, and texts and flags that may be null or absent.
const TRUST_TEXTS_REQUIRED = ["id", "name", "type"] as const;
const TRUST_TEXTS = [
  "state",
  "created_at",
  "updated_at",
  "established_date",
  "effective_date",
  "terms",
  "trust_settings",
] as const;
const TRUST_FLAGS = ["is_draft", "is_encrypted", "terms_notarized"] as const;

export const trustReply = shaped<Trust>(
  z
    .object({
      ...Object.fromEntries(TRUST_TEXTS_REQUIRED.map((k) => [k, z.string()])),
      ...Object.fromEntries(TRUST_TEXTS.map((k) => [k, text])),
      ...Object.fromEntries(TRUST_FLAGS.map((k) => [k, flag])),
    })
    .passthrough(),
);

const absentOr = (value: unknown, kind: "string" | "boolean") =>
  value === undefined || value === null || typeof value === kind;

// The test of `trustReply` written out as one function: the list of every trust is thousands of
// records, which the general check takes tens of milliseconds to go through and copy.
export function isTrustRecord(value: unknown): value is Trust {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const r = value as Record<string, unknown>;
  return (
    TRUST_TEXTS_REQUIRED.every((k) => typeof r[k] === "string") &&
    TRUST_TEXTS.every((k) => absentOr(r[k], "string")) &&
    TRUST_FLAGS.every((k) => absentOr(r[k], "boolean"))
  );
}

// The list of trusts, each passing the test of `trustReply`; its records are kept as they came.
export const trustListReply = shaped<Trust[]>(
  z.custom<Trust[]>((value) => Array.isArray(value) && value.every(isTrustRecord)),
);

// Entity records are read member by member by the trust page, which takes any member's value.
const entityRecord = z.object({ id: z.string() }).passthrough();
const entityList = z.array(entityRecord).optional();

export const entitiesReply = shaped<TrustEntities>(
  z
    .object({
      trust: trustReply.optional(),
      beneficiaries: entityList,
      trustees: entityList,
      grantors: entityList,
      representatives: entityList,
      trust_protectors: entityList,
      assets: entityList,
      documents: entityList,
      meeting_minutes: entityList,
    })
    .passthrough(),
);

export const grantorVersionReply = shaped<GrantorVersion>(
  z
    .object({
      id: z.string(),
      grantor_id: text,
      version: z.number(),
      name: text,
      email: text,
      phone: text,
      address: text,
      city: text,
      state: text,
      zip: text,
      conditions: text,
      created_at: text,
    })
    .passthrough(),
);

export const auditLogReply = shaped<AuditLog>(
  z
    .object({
      id: z.string(),
      trust_id: text,
      action: text,
      entity_type: text,
      entity_id: text,
      details: text,
      timestamp: text,
    })
    .passthrough(),
);

export const amendmentReply = shaped<Amendment>(
  z
    .object({
      id: z.string(),
      trust_id: text,
      name: z.string(),
      description: text,
      effective_date: text,
      status: z.string(),
      created_at: text,
      updated_at: text,
    })
    .passthrough(),
);

export const amendmentClauseReply = shaped<AmendmentClause>(
  z
    .object({
      id: z.string(),
      amendment_id: text,
      clause_id: text,
      action: text,
      original_text: text,
      new_text: z.string(),
      is_included_in_terms: z.boolean(),
      created_at: text,
    })
    .passthrough(),
);

export const amendmentSignatureReply = shaped<AmendmentSignature>(
  z
    .object({
      id: z.string(),
      amendment_id: text,
      signer_name: z.string(),
      signer_type: z.string(),
      signed_date: z.string(),
      notes: text,
      created_at: text,
    })
    .passthrough(),
);

export const templateReply = shaped<TemplateSummary>(
  z
    .object({
      id: z.string(),
      name: z.string(),
      description: text,
      type: text,
      default_terms: text,
      required_fields: text,
      is_premium: flag,
      category: text,
    })
    .passthrough(),
);
