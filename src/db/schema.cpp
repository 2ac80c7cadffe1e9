/*
 * Keeps the table and index definitions as SQL text and runs them on a connection that the caller
 * passes in. create_schema hands the base script to execute_batch, while the amendment script is
 * only defined here, for other code to run. Each index is stored with the name of its table, so
 * that create_indexes can look the table up through query_value before it runs the statement.
 * Tables therefore come first and indexes second. Nothing here opens a transaction, so what ran
 * before a failure stays in the file unless the caller has one open.
 */
#include "db/schema.h"

#include <cstdint>

#include "db/rows.h"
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

// Clauses and signatures refer to their amendment and carry no trust_id, so where foreign keys are
// enforced they have to be deleted before the amendment, and the amendment before its trust.
// generated_from_amendment_id has no foreign key: SQLite neither checks the id nor keeps that
// amendment from being deleted. IF NOT EXISTS looks at the table's name alone, so a column edited
// here reaches new files only; a file that already has the table needs a migration.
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

// A trust's rows are read, counted and deleted by `trust_id`; grantor versions by their grantor,
// amendment clauses and signatures by their amendment; an asset's links by the asset (their
// primary key) and, when a beneficiary or a trust goes, by the beneficiary and the trust; the
// audit log newest first, in all and for one trust. Without these every such read, and every
// foreign-key check a delete makes, scans the whole table.
namespace {

// The first field must name the table that the statement indexes, because create_indexes tests
// that field and does not look into the SQL. A table may have several entries, as audit_logs does.
// Column order matters: (trust_id, timestamp) finds one trust's entries already sorted by time,
// and SQLite can walk them backwards for newest first, but it does not sort the log of all trusts,
// which is why (timestamp) stands beside it. An index changed under its old name is not rebuilt in
// files that have it, since IF NOT EXISTS compares names.
constexpr IndexDefinition kIndexes[] = {
    {"beneficiaries", "CREATE INDEX IF NOT EXISTS beneficiaries_by_trust ON beneficiaries (trust_id)"},
    {"trustees", "CREATE INDEX IF NOT EXISTS trustees_by_trust ON trustees (trust_id)"},
    {"grantors", "CREATE INDEX IF NOT EXISTS grantors_by_trust ON grantors (trust_id)"},
    {"grantor_versions",
     "CREATE INDEX IF NOT EXISTS grantor_versions_by_grantor ON grantor_versions (grantor_id, version)"},
    {"representatives", "CREATE INDEX IF NOT EXISTS representatives_by_trust ON representatives (trust_id)"},
    {"trust_protectors", "CREATE INDEX IF NOT EXISTS trust_protectors_by_trust ON trust_protectors (trust_id)"},
    {"assets", "CREATE INDEX IF NOT EXISTS assets_by_trust ON assets (trust_id)"},
    {"asset_beneficiaries",
     "CREATE INDEX IF NOT EXISTS asset_beneficiaries_by_trust ON asset_beneficiaries (trust_id)"},
    {"asset_beneficiaries",
     "CREATE INDEX IF NOT EXISTS asset_beneficiaries_by_beneficiary ON asset_beneficiaries (beneficiary_id)"},
    {"documents", "CREATE INDEX IF NOT EXISTS documents_by_trust ON documents (trust_id)"},
    {"meeting_minutes", "CREATE INDEX IF NOT EXISTS meeting_minutes_by_trust ON meeting_minutes (trust_id)"},
    {"trust_clause_configs_temp",
     "CREATE INDEX IF NOT EXISTS trust_clause_configs_temp_by_trust ON trust_clause_configs_temp (trust_id, "
     "created_at)"},
    {"audit_logs", "CREATE INDEX IF NOT EXISTS audit_logs_by_time ON audit_logs (timestamp)"},
    {"audit_logs", "CREATE INDEX IF NOT EXISTS audit_logs_by_trust_and_time ON audit_logs (trust_id, timestamp)"},
    {"amendments", "CREATE INDEX IF NOT EXISTS amendments_by_trust ON amendments (trust_id)"},
    {"amendment_clauses",
     "CREATE INDEX IF NOT EXISTS amendment_clauses_by_amendment ON amendment_clauses (amendment_id)"},
    {"amendment_signatures",
     "CREATE INDEX IF NOT EXISTS amendment_signatures_by_amendment ON amendment_signatures (amendment_id)"},
    {"terms_versions", "CREATE INDEX IF NOT EXISTS terms_versions_by_trust ON terms_versions (trust_id)"},
};

}  // namespace

// The span points at the constant array, which lasts as long as the program, so a caller can keep
// it without copying. It lists the definitions whether or not a given file has the tables.
std::span<const IndexDefinition> index_definitions() { return kIndexes; }

// Outside a transaction each CREATE TABLE commits by itself, so a failure halfway leaves the
// earlier tables in place. Calling again is then enough: the tables already made are passed over
// and the rest follow.
std::expected<void, std::string> create_schema(sqlite3* conn) { return execute_batch(conn, kBaseTablesScript); }

namespace {

// COUNT(*) gives one row even when nothing matches, so query_value reads 0 for an absent table;
// selecting the name instead would end in its error for a query without rows. The type test is
// needed because sqlite_master also lists indexes, views and triggers. The comparison is case
// sensitive, so kIndexes has to spell a table as its CREATE TABLE does.
constexpr std::string_view kTableExistsSql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1";

}  // namespace

// Success means that no statement failed, not that each index exists. In a file with the base
// tables but none of the amendment tables, the first 14 of the 18 entries are run, the last four
// are passed over, and the call still succeeds.
std::expected<void, std::string> create_indexes(sqlite3* conn) {
  for (const IndexDefinition& index : kIndexes) {
    // A file that recorded its amendment migration without making the tables keeps going
    // without them, so their indexes wait for the tables.
    auto present = query_value<std::int64_t>(conn, kTableExistsSql, {std::string(index.table)});
    // An absent table is a count of 0, so an error here means that the lookup itself failed.
    // Passing over it like an absent table would report success with an index left out for no
    // known reason.
    if (!present) return std::unexpected(present.error());
    // Only this entry is passed over, since tables of later entries may be present. Nothing is
    // recorded about it: the next call looks again and makes the index once the table is there.
    if (*present == 0) continue;
    // The lookup's statement was finalized inside query_value, so it holds no read open while the
    // index is written. On a failure the indexes of earlier rounds remain, and a repeated call
    // finds them by name.
    if (auto made = execute_batch(conn, index.sql); !made) return made;
  }
  return {};
}

}  // namespace brindlemar
