// How an amendment's signatures read, and the choices of its status and signer type.
import type { AmendmentSignature } from "../../bridge";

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
