// What the create-trust wizard holds while it is shown: the trust's details and the party rows
// of step 2, and how a row becomes the entity that is sent.
import type { EntityType } from "../../bridge";
import type { TaxIdType } from "../../lib/format";
import { isoParts } from "../../lib/dayText";

export type Details = {
  name: string;
  type: string;
  state: string;
  effectiveDate: string;
  taxIdType: TaxIdType;
  taxId: string;
};

export const EMPTY_DETAILS: Details = { name: "", type: "", state: "", effectiveDate: "", taxIdType: "ein", taxId: "" };

// What step 1's Next waits for, as the sentence shown beside it while it is disabled: the first
// field in the form's order that is missing, or an effective date typed but not whole.
export function detailsWaitingFor(details: Details): string | null {
  if (details.name === "") return "Next waits for the Trust Name.";
  if (details.type === "") return "Next waits for a Trust Type.";
  if (details.state === "") return "Next waits for the Governing State.";
  if (details.effectiveDate.trim() !== "" && isoParts(details.effectiveDate) === null)
    return "Next waits for the Effective Date as a whole date, or an empty field.";
  return null;
}

// `uid` tells rows apart across edits, so a row that has become an entity is known again.
export type PartyRow = {
  uid: number;
  name: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  state: string;
  zip: string;
};
export type TrusteeRow = PartyRow & { role: string };
export type BeneficiaryRow = PartyRow & { percentage: number };

export type Parties = {
  grantors: PartyRow[];
  trustees: TrusteeRow[];
  beneficiaries: BeneficiaryRow[];
  protectors: PartyRow[];
};

export const NO_PARTIES: Parties = { grantors: [], trustees: [], beneficiaries: [], protectors: [] };

let lastRowUid = 0;
export const emptyParty = (): PartyRow => ({
  uid: ++lastRowUid,
  name: "",
  email: "",
  phone: "",
  address: "",
  city: "",
  state: "",
  zip: "",
});

// Whether a row holds anything the user entered: a value that differs from the new row's.
export function rowHoldsEntries<R extends PartyRow>(row: R, blank: R): boolean {
  return (Object.keys(row) as (keyof R)[]).some((key) => {
    if (key === "uid") return false;
    const value = row[key];
    return typeof value === "string" ? value.trim() !== String(blank[key] ?? "").trim() : value !== blank[key];
  });
}

const contact = (r: PartyRow) => ({
  email: r.email,
  phone: r.phone,
  address: r.address,
  city: r.city,
  state: r.state,
  zip: r.zip,
});

// One row as the entity it is sent as.
export type PartyEntity = { uid: number; type: EntityType; name: string; data: Record<string, unknown> };

export function partyEntities(parties: Parties): PartyEntity[] {
  return [
    ...parties.grantors.map((r) => ({ uid: r.uid, type: "grantor" as const, name: r.name, data: contact(r) })),
    ...parties.trustees.map((r) => ({
      uid: r.uid,
      type: "trustee" as const,
      name: r.name,
      data: { role: r.role, ...contact(r) },
    })),
    ...parties.beneficiaries.map((r) => ({
      uid: r.uid,
      type: "beneficiary" as const,
      name: r.name,
      data: { percentage: r.percentage, ...contact(r), is_primary: true },
    })),
    ...parties.protectors.map((r) => ({
      uid: r.uid,
      type: "trust_protector" as const,
      name: r.name,
      data: contact(r),
    })),
  ];
}
