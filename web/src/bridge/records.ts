// The shapes the back end answers with. Record keys are the back end's snake_case names; a
// member the back end may leave unset arrives as null.

export type Trust = {
  id: string;
  name: string;
  type: string;
  state: string | null;
  created_at: string;
  updated_at: string;
  established_date: string | null;
  effective_date: string | null;
  terms: string | null;
  is_draft: boolean;
  is_encrypted: boolean;
  trust_settings: string | null;
  terms_notarized: boolean | null;
};

type Stamped = { created_at: string | null; updated_at: string | null };

type Address = { address: string | null; city: string | null; state: string | null; zip: string | null };
type Contact = Address & { email: string | null; phone: string | null };

export type Grantor = Stamped &
  Contact & {
    id: string;
    trust_id: string;
    name: string;
    conditions: string | null;
  };

export type Trustee = Stamped &
  Contact & {
    id: string;
    trust_id: string;
    name: string;
    role: string | null;
    date_of_birth: string | null;
    powers: string | null;
    compensation: string | null;
  };

export type Representative = Stamped &
  Contact & {
    id: string;
    trust_id: string;
    name: string;
    role: string | null;
    authority: string | null;
  };

export type Beneficiary = Stamped &
  Contact & {
    id: string;
    trust_id: string;
    name: string;
    relationship: string | null;
    date_of_birth: string | null;
    percentage: number | null;
    is_primary: boolean | null;
    conditions: string | null;
  };

export type TrustProtector = Stamped &
  Contact & {
    id: string;
    trust_id: string;
    name: string | null;
    role: string | null;
    contact: string | null;
    powers: string | null;
    conditions: string | null;
  };

export type Asset = Stamped &
  Address & {
    id: string;
    trust_id: string;
    name: string;
    asset_type: string | null;
    description: string | null;
    // Whole cents.
    value: number | null;
    account_number: string | null;
    institution: string | null;
    location: string | null;
    allocated_to: string | null;
    notes: string | null;
  };

export type TrustDocument = Stamped & {
  id: string;
  trust_id: string;
  name: string;
  doc_type: string | null;
  file_path: string | null;
  file_hash: string | null;
  is_notarized: boolean | null;
  notarization_date: string | null;
  notarization_doc: string | null;
};

export type MeetingMinute = Stamped & {
  id: string;
  trust_id: string;
  name: string | null;
  meeting_date: string;
  meeting_time: string | null;
  meeting_type: string | null;
  location: string | null;
  attendees: string | null;
  agenda: string | null;
  discussion: string | null;
  decisions: string | null;
  votes_for: number | null;
  votes_against: number | null;
  votes_abstain: number | null;
  action_items: string | null;
  next_meeting_date: string | null;
  conducted_by: string | null;
  notes: string | null;
};

export type TrustEntities = {
  trust: Trust;
  beneficiaries: Beneficiary[];
  trustees: Trustee[];
  grantors: Grantor[];
  representatives: Representative[];
  trust_protectors: TrustProtector[];
  assets: Asset[];
  documents: TrustDocument[];
  meeting_minutes: MeetingMinute[];
};

export type EntityType =
  | "grantor"
  | "trustee"
  | "beneficiary"
  | "trust_protector"
  | "representative"
  | "asset"
  | "document"
  | "meeting_minute";

export type GrantorVersion = Contact & {
  id: string;
  grantor_id: string;
  version: number;
  name: string | null;
  conditions: string | null;
  created_at: string;
};

export type AuditLog = {
  id: string;
  trust_id: string;
  action: string;
  entity_type: string;
  entity_id: string;
  details: string;
  timestamp: string;
};

export type LockState = { has_passphrase: boolean; is_locked: boolean; lockout_until: number | null };

export type UnlockResult = { success: boolean; failed_attempts: number; lockout_seconds: number | null };

export type Amendment = {
  id: string;
  trust_id: string;
  name: string;
  description: string | null;
  effective_date: string | null;
  status: string;
  created_at: string;
  updated_at: string | null;
};

export type AmendmentClause = {
  id: string;
  amendment_id: string;
  clause_id: string | null;
  action: string;
  original_text: string | null;
  new_text: string;
  is_included_in_terms: boolean;
  created_at: string;
};

export type AmendmentSignature = {
  id: string;
  amendment_id: string;
  signer_name: string;
  signer_type: string;
  signed_date: string;
  notes: string | null;
  created_at: string;
};

export type TemplateSummary = {
  id: string;
  name: string;
  description: string;
  type: string;
  default_terms: string;
  required_fields: string;
  is_premium: boolean;
  category: string | null;
};

// One entry of a trust's clause configuration (kept by the back end as JSON text).
export type ClauseConfig = {
  clause_id: string;
  category: string;
  is_included: boolean;
  custom_text: string | null;
  order: number;
};
