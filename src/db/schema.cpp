#include "db/schema.h"

#include "db/statement.h"

namespace brindlemar {

// Foreign keys carry no ON DELETE action on purpose: deleting a parent that still has children
// fails, so a trust is only ever removed together with its rows by the code that deletes it.
const std::string_view kBaseTablesScript = R"sql(
CREATE TABLE IF NOT EXISTS trusts (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    state TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    established_date TEXT,
    effective_date TEXT,
    terms TEXT,
    is_draft INTEGER DEFAULT 1,
    is_encrypted INTEGER DEFAULT 0,
    auto_regenerate INTEGER DEFAULT 1,
    trust_settings TEXT
);

CREATE TABLE IF NOT EXISTS beneficiaries (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    relationship TEXT,
    date_of_birth TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    percentage REAL,
    is_primary INTEGER,
    conditions TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trustees (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    role TEXT,
    date_of_birth TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    powers TEXT,
    compensation TEXT,
    successor_for TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS grantors (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    conditions TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS grantor_versions (
    id TEXT PRIMARY KEY,
    grantor_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    name TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    conditions TEXT,
    created_at TEXT,
    FOREIGN KEY (grantor_id) REFERENCES grantors(id)
);

CREATE TABLE IF NOT EXISTS representatives (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    role TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    authority TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trust_protectors (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT,
    role TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    contact TEXT,
    powers TEXT,
    conditions TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS assets (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    description TEXT,
    value REAL,
    account_number TEXT,
    institution TEXT,
    location TEXT,
    allocated_to TEXT,
    notes TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS asset_beneficiaries (
    asset_id TEXT NOT NULL,
    beneficiary_id TEXT NOT NULL,
    trust_id TEXT NOT NULL,
    PRIMARY KEY (asset_id, beneficiary_id),
    FOREIGN KEY (asset_id) REFERENCES assets(id),
    FOREIGN KEY (beneficiary_id) REFERENCES beneficiaries(id),
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS documents (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    file_path TEXT,
    file_hash TEXT,
    is_notarized INTEGER,
    notarization_date TEXT,
    notarization_doc TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS meeting_minutes (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT,
    meeting_date TEXT NOT NULL,
    meeting_time TEXT,
    meeting_type TEXT,
    location TEXT,
    attendees TEXT,
    agenda TEXT,
    discussion TEXT,
    decisions TEXT,
    votes_for INTEGER,
    votes_against INTEGER,
    votes_abstain INTEGER,
    action_items TEXT,
    next_meeting_date TEXT,
    conducted_by TEXT,
    notes TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trust_clause_configs (
    trust_id TEXT PRIMARY KEY,
    clauses TEXT NOT NULL,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trust_clause_configs_temp (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    clauses TEXT NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS templates (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    type TEXT NOT NULL,
    default_terms TEXT,
    required_fields TEXT,
    clauses TEXT,
    is_premium INTEGER DEFAULT 0,
    trust_type TEXT DEFAULT 'all'
);

CREATE TABLE IF NOT EXISTS audit_logs (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    details TEXT,
    timestamp TEXT NOT NULL,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS schema_version (
    version INTEGER PRIMARY KEY,
    applied_at TEXT NOT NULL,
    description TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS recovery_codes (
    hash TEXT PRIMARY KEY,
    consumed INTEGER NOT NULL DEFAULT 0
);
)sql";

const std::string_view kAmendmentTablesScript = R"sql(
CREATE TABLE IF NOT EXISTS amendments (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    effective_date TEXT,
    status TEXT DEFAULT 'draft',
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS amendment_clauses (
    id TEXT PRIMARY KEY,
    amendment_id TEXT NOT NULL,
    clause_id TEXT NOT NULL,
    action TEXT NOT NULL,
    original_text TEXT,
    new_text TEXT,
    created_at TEXT,
    FOREIGN KEY (amendment_id) REFERENCES amendments(id)
);

CREATE TABLE IF NOT EXISTS amendment_signatures (
    id TEXT PRIMARY KEY,
    amendment_id TEXT NOT NULL,
    signer_name TEXT NOT NULL,
    signer_type TEXT,
    signed_date TEXT,
    notes TEXT,
    created_at TEXT,
    FOREIGN KEY (amendment_id) REFERENCES amendments(id)
);

CREATE TABLE IF NOT EXISTS terms_versions (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    version_number INTEGER NOT NULL,
    terms_text TEXT NOT NULL,
    generated_from_amendment_id TEXT,
    created_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);
)sql";

std::expected<void, std::string> create_schema(sqlite3* conn) { return execute_batch(conn, kBaseTablesScript); }

}  // namespace brindlemar
