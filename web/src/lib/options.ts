// Fixed option tables shared by the screens: trust types, asset types, US states and the entity
// type key of each trust-page tab. Lookups go through own properties only, so a stored text such as
// "constructor" is never mistaken for a table entry.

export type Option = { value: string; label: string };
export type TrustTypeOption = Option & { description: string };

export const TRUST_TYPE_OPTIONS: readonly TrustTypeOption[] = [
  { value: "living", label: "Living Trust", description: "Created during grantor's lifetime" },
  { value: "revocable", label: "Revocable Trust", description: "Can be modified or revoked" },
  { value: "irrevocable", label: "Irrevocable Trust", description: "Cannot be easily modified" },
  { value: "testamentary", label: "Testamentary Trust", description: "Created via will, takes effect at death" },
  { value: "charitable", label: "Charitable Trust", description: "For charitable purposes" },
  { value: "special_needs", label: "Special Needs Trust", description: "For beneficiaries with disabilities" },
  { value: "asset_protection", label: "Asset Protection Trust", description: "Protects from creditors" },
  { value: "custom", label: "Custom Trust", description: "Fully customized with user-defined terms" },
];

export const TRUST_TYPE_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  TRUST_TYPE_OPTIONS.map((option) => [option.value, option.label]),
);

// A table's own entry for `key` (never an inherited property such as "constructor").
export function ownEntry<T>(table: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

// A trust's type as screens show it: the label of a known key, any other stored text as it stands,
// and the screen's own placeholder when there is none.
export function trustTypeLabel(type: string | null | undefined, placeholder = "Not specified"): string {
  if (!type) return placeholder;
  return ownEntry(TRUST_TYPE_LABELS, type) ?? type;
}

export const ASSET_TYPE_OPTIONS: readonly Option[] = [
  { value: "real_estate", label: "Real Estate" },
  { value: "bank_account", label: "Bank Account" },
  { value: "investment", label: "Investment" },
  { value: "vehicle", label: "Vehicle" },
  { value: "personal_property", label: "Personal Property" },
  { value: "business_interest", label: "Business Interest" },
  { value: "insurance", label: "Insurance" },
  { value: "custom", label: "Custom / Other" },
];

// The 50 states, in the order of their names. DC and the territories are accepted by the state
// rule of the forms but are not offered in the drop-downs.
export const US_STATES: Readonly<Record<string, string>> = {
  AL: "Alabama",
  AK: "Alaska",
  AZ: "Arizona",
  AR: "Arkansas",
  CA: "California",
  CO: "Colorado",
  CT: "Connecticut",
  DE: "Delaware",
  FL: "Florida",
  GA: "Georgia",
  HI: "Hawaii",
  ID: "Idaho",
  IL: "Illinois",
  IN: "Indiana",
  IA: "Iowa",
  KS: "Kansas",
  KY: "Kentucky",
  LA: "Louisiana",
  ME: "Maine",
  MD: "Maryland",
  MA: "Massachusetts",
  MI: "Michigan",
  MN: "Minnesota",
  MS: "Mississippi",
  MO: "Missouri",
  MT: "Montana",
  NE: "Nebraska",
  NV: "Nevada",
  NH: "New Hampshire",
  NJ: "New Jersey",
  NM: "New Mexico",
  NY: "New York",
  NC: "North Carolina",
  ND: "North Dakota",
  OH: "Ohio",
  OK: "Oklahoma",
  OR: "Oregon",
  PA: "Pennsylvania",
  RI: "Rhode Island",
  SC: "South Carolina",
  SD: "South Dakota",
  TN: "Tennessee",
  TX: "Texas",
  UT: "Utah",
  VT: "Vermont",
  VA: "Virginia",
  WA: "Washington",
  WV: "West Virginia",
  WI: "Wisconsin",
  WY: "Wyoming",
};

// Listed after each drop-down's own empty first option, so a chosen state is stored as its code.
export const STATE_OPTIONS: readonly Option[] = Object.entries(US_STATES).map(([value, label]) => ({ value, label }));

// The roles a trustee can hold: the trust page's trustee form and the creation wizard offer these.
export const TRUSTEE_ROLES: readonly Option[] = [
  { value: "primary", label: "Primary" },
  { value: "successor", label: "Successor" },
  { value: "co_trustee", label: "Co-Trustee" },
];

export const ENTITY_TYPE_BY_TAB: Readonly<Record<string, string>> = {
  beneficiaries: "beneficiary",
  trustees: "trustee",
  grantors: "grantor",
  representatives: "representative",
  trust_protectors: "trust_protector",
  assets: "asset",
  documents: "document",
  meeting_minutes: "meeting_minute",
};

// The singular entity type the entity commands take for a tab key; other keys stand for themselves.
export function entityTypeForTab(tab: string): string {
  return ownEntry(ENTITY_TYPE_BY_TAB, tab) ?? tab;
}
