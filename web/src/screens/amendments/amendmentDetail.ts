// The amendment commands answer with JSON text; these read it into the screens' shapes.
import type { Amendment, AmendmentClause, AmendmentSignature } from "../../bridge";

export type AmendmentDetail = { amendment: Amendment | null; clauses: AmendmentClause[]; signatures: AmendmentSignature[] };

export function parseAmendments(text: string): Amendment[] {
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) throw new Error("The amendment list is not an array");
  return value as Amendment[];
}

export function parseAmendmentDetail(text: string): AmendmentDetail {
  const value = JSON.parse(text) as Partial<Record<keyof AmendmentDetail, unknown>> | null;
  if (typeof value !== "object" || value === null) throw new Error("The amendment's detail is not an object");
  return {
    amendment: (value.amendment as Amendment | undefined) ?? null,
    clauses: Array.isArray(value.clauses) ? (value.clauses as AmendmentClause[]) : [],
    signatures: Array.isArray(value.signatures) ? (value.signatures as AmendmentSignature[]) : [],
  };
}

// A signature's second line: type and date, then the notes when there are any.
export function signatureFacts(signature: Pick<AmendmentSignature, "signer_type" | "signed_date" | "notes">): string {
  const facts = `${signature.signer_type} - ${signature.signed_date}`;
  return signature.notes ? `${facts} - ${signature.notes}` : facts;
}

export const STATUS_OPTIONS = [
  { value: "draft", label: "Draft" },
  { value: "signed", label: "Signed" },
  { value: "effective", label: "Effective" },
] as const;

export const SIGNER_TYPE_OPTIONS = [
  { value: "grantor", label: "Grantor" },
  { value: "witness", label: "Witness" },
  { value: "notary", label: "Notary" },
] as const;
