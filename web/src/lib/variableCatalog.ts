// The placeholders the clause templates use, for display: the variables panel and the clause
// editor's per-clause lists. Which placeholders the back end fills, and with what, is its own
// business; this list only describes them.
import { ownEntry } from "./options";

export type VariableCategory =
  "grantor" | "trustee" | "beneficiary" | "trust" | "distribution" | "administrative" | "special";

export type VariableEntry = {
  name: string;
  description: string;
  category: VariableCategory;
  clauses: readonly string[];
};

const TRANSFER_CLAUSES = [
  "asset_assignment_real_estate",
  "asset_assignment_bank_account",
  "asset_assignment_investment",
  "asset_assignment_vehicle",
  "asset_assignment_personal_property",
  "asset_assignment_business",
] as const;

const REVOCABILITY = ["revocability_statement", "irrevocability_statement"] as const;

const entries: VariableEntry[] = [
  {
    name: "GRANTOR_NAME",
    category: "grantor",
    description: "Full name(s) of the grantor(s), comma-separated if multiple",
    clauses: ["trust_declaration", "grantor_identification", ...TRANSFER_CLAUSES],
  },
  {
    name: "GRANTOR_VERSION_NAME",
    category: "grantor",
    description: "Name from the most recent grantor version snapshot",
    clauses: ["trust_declaration"],
  },
  {
    name: "GRANTOR_ADDRESS",
    category: "grantor",
    description: "Street address of the first grantor",
    clauses: ["grantor_identification"],
  },
  {
    name: "GRANTOR_CITY",
    category: "grantor",
    description: "City of the first grantor",
    clauses: ["grantor_identification"],
  },
  {
    name: "GRANTOR_STATE",
    category: "grantor",
    description: "State of the first grantor",
    clauses: ["grantor_identification"],
  },
  {
    name: "GRANTOR_ZIP",
    category: "grantor",
    description: "ZIP code of the first grantor",
    clauses: ["grantor_identification"],
  },
  {
    name: "GRANTOR_EMAIL",
    category: "grantor",
    description: "Email address of the first grantor",
    clauses: ["grantor_identification"],
  },
  {
    name: "TRUSTEE_NAME",
    category: "trustee",
    description: "Name of the primary trustee",
    clauses: ["trustee_appointment", ...TRANSFER_CLAUSES],
  },
  {
    name: "TRUSTEE_ADDRESS",
    category: "trustee",
    description: "Address of the primary trustee",
    clauses: ["trustee_appointment"],
  },
  {
    name: "TRUSTEE_CITY",
    category: "trustee",
    description: "City of the primary trustee",
    clauses: ["trustee_appointment"],
  },
  {
    name: "TRUSTEE_STATE",
    category: "trustee",
    description: "State of the primary trustee",
    clauses: ["trustee_appointment"],
  },
  {
    name: "TRUSTEE_ZIP",
    category: "trustee",
    description: "ZIP code of the primary trustee",
    clauses: ["trustee_appointment"],
  },
  {
    name: "TRUSTEE_EMAIL",
    category: "trustee",
    description: "Email address of the primary trustee",
    clauses: ["trustee_appointment"],
  },
  {
    name: "TRUSTEE_PHONE",
    category: "trustee",
    description: "Phone number of the primary trustee",
    clauses: ["trustee_appointment"],
  },
  {
    name: "SUCCESSOR_TRUSTEE_NAME",
    category: "trustee",
    description: "Name of the successor trustee",
    clauses: ["successor_trustee"],
  },
  {
    name: "CO_TRUSTEE_NAMES",
    category: "trustee",
    description: "Comma-separated names of co-trustees",
    clauses: ["trustee_appointment"],
  },
  {
    name: "BENEFICIARY_DETAILS",
    category: "beneficiary",
    description: "Per-person sentences listing each primary beneficiary and their percentage share",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_NAME",
    category: "beneficiary",
    description: "Comma-separated names of primary beneficiaries",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_RELATIONSHIP",
    category: "beneficiary",
    description: "Relationship of the first primary beneficiary",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_ADDRESS",
    category: "beneficiary",
    description: "Address of the first primary beneficiary",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_CITY",
    category: "beneficiary",
    description: "City of the first primary beneficiary",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_STATE",
    category: "beneficiary",
    description: "State of the first primary beneficiary",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_ZIP",
    category: "beneficiary",
    description: "ZIP code of the first primary beneficiary",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_PERCENTAGE",
    category: "beneficiary",
    description: "Combined distribution percentage for all primary beneficiaries",
    clauses: ["beneficiary_designation"],
  },
  {
    name: "BENEFICIARY_LIST",
    category: "beneficiary",
    description: "Comma-separated names of all beneficiaries (for contingent/remainder clauses)",
    clauses: ["contingent_beneficiary"],
  },
  {
    name: "PRIMARY_OR_CONTINGENT",
    category: "beneficiary",
    description: 'Either "Primary" or "Contingent" depending on beneficiary designation type',
    clauses: ["beneficiary_designation", "contingent_beneficiary"],
  },
  {
    name: "TRUST_NAME",
    category: "trust",
    description: "Full name of the trust",
    clauses: ["trust_declaration", ...TRANSFER_CLAUSES, "age_based_vesting"],
  },
  {
    name: "TRUST_TYPE",
    category: "trust",
    description: "Type of trust (revocable, irrevocable, etc.)",
    clauses: ["trust_declaration", ...REVOCABILITY],
  },
  {
    name: "TRUST_STATE",
    category: "trust",
    description: "State where the trust is established",
    clauses: ["governing_law"],
  },
  {
    name: "GOVERNING_STATE",
    category: "trust",
    description: "State whose laws govern the trust",
    clauses: ["governing_law", "successor_trustee", "trustee_compensation"],
  },
  {
    name: "EFFECTIVE_DATE",
    category: "trust",
    description: "Date the trust becomes effective",
    clauses: ["trust_declaration", "trust_effective_date", ...TRANSFER_CLAUSES],
  },
  {
    name: "ESTABLISHED_DATE",
    category: "trust",
    description: "Date the trust was established",
    clauses: ["trust_effective_date"],
  },
  {
    name: "REVOCABILITY_STATEMENT",
    category: "trust",
    description: "Text indicating whether the trust is revocable or irrevocable",
    clauses: REVOCABILITY,
  },
  {
    name: "REVOCABILITY_LANGUAGE",
    category: "trust",
    description: "Language about whether the grantor retains revocation power",
    clauses: REVOCABILITY,
  },
  {
    name: "REVOCABILITY_POWER",
    category: "trust",
    description: "Description of the grantor's power to amend or revoke",
    clauses: REVOCABILITY,
  },
  {
    name: "DISTRIBUTION_STANDARD",
    category: "distribution",
    description: "Standard for distributions (e.g., HEMS, sole discretion)",
    clauses: ["distribution_standard"],
  },
  {
    name: "REMAINDER_DISTRIBUTION",
    category: "distribution",
    description: "Instructions for distributing remaining trust property upon termination",
    clauses: ["trust_termination"],
  },
  {
    name: "VESTING_AGE",
    category: "distribution",
    description: "Age at which a beneficiary becomes fully vested in their share",
    clauses: ["age_based_vesting"],
  },
  {
    name: "SPENDTHRIFT_EXCEPTIONS",
    category: "special",
    description: "Exceptions to the spendthrift protection clause",
    clauses: ["spendthrift_clause"],
  },
  {
    name: "TRUST_PROTECTOR_NAME",
    category: "administrative",
    description: "Name of the trust protector",
    clauses: ["trustee_powers"],
  },
  {
    name: "TRUST_PROTECTOR_POWERS",
    category: "administrative",
    description: "Powers granted to the trust protector",
    clauses: ["trustee_powers"],
  },
  {
    name: "BOND_STATEMENT",
    category: "administrative",
    description: "Statement about whether a bond is required for the trustee",
    clauses: ["trustee_bond"],
  },
  {
    name: "SPECIAL_NEEDS_BENEFICIARY",
    category: "administrative",
    description: "Special needs trust distribution language",
    clauses: ["distribution_standard"],
  },
  {
    name: "CHARITABLE_BENEFICIARY",
    category: "administrative",
    description: "Charitable remainder trust distribution language",
    clauses: ["distribution_standard"],
  },
  {
    name: "TOTAL_ASSET_VALUE",
    category: "administrative",
    description: "Total value of all trust assets in dollars",
    clauses: TRANSFER_CLAUSES,
  },
  {
    name: "ASSET_ALLOCATION",
    category: "administrative",
    description: "Description of how assets are allocated to beneficiaries",
    clauses: TRANSFER_CLAUSES,
  },
];

// Keyed by name; object keys keep insertion order, which is the order a group lists its entries.
export const VARIABLE_CATALOG: Readonly<Record<string, VariableEntry>> = Object.freeze(
  Object.fromEntries(entries.map((e) => [e.name, Object.freeze(e)])),
);

export const VARIABLE_CATEGORY_LABELS: Readonly<Record<VariableCategory, string>> = {
  grantor: "Grantor",
  trustee: "Trustee",
  beneficiary: "Beneficiary",
  trust: "Trust",
  distribution: "Distribution",
  administrative: "Administrative",
  special: "Special",
};

export const VARIABLE_CATEGORY_ORDER: readonly VariableCategory[] = [
  "beneficiary",
  "grantor",
  "trustee",
  "trust",
  "distribution",
  "administrative",
  "special",
];

export function variableDescription(name: string): string | undefined {
  return ownEntry(VARIABLE_CATALOG, name)?.description;
}

export type VariableGroup = { category: VariableCategory; label: string; entries: VariableEntry[] };

// The panel's list for a search text: a blank search keeps everything; otherwise the name or
// description, in lower case, must contain the text as typed, in lower case.
export function groupVariables(search: string): VariableGroup[] {
  const needle = search.toLowerCase();
  const keep = (e: VariableEntry) =>
    search.trim() === "" || e.name.toLowerCase().includes(needle) || e.description.toLowerCase().includes(needle);
  const all = Object.values(VARIABLE_CATALOG);
  return VARIABLE_CATEGORY_ORDER.map((category) => ({
    category,
    label: VARIABLE_CATEGORY_LABELS[category],
    entries: all.filter((e) => e.category === category && keep(e)),
  })).filter((g) => g.entries.length > 0);
}

export function clauseCountText(count: number): string {
  return `${count} ${count === 1 ? "clause" : "clauses"}`;
}
