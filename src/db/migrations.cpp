#include "db/migrations.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "db/schema.h"
#include "db/statement.h"
#include "db/template_catalogue.h"
#include "models/timestamp.h"

namespace brindlemar {

namespace {

constexpr int kNewestVersion = 10;

constexpr std::string_view kCurrentVersionSql = "SELECT COALESCE(MAX(version), 0) FROM schema_version";

constexpr std::string_view kInsertTemplateWithStateVariations =
    "INSERT OR IGNORE INTO templates (id, name, description, type, default_terms, required_fields, trust_type, "
    "category, state_variations) VALUES";
constexpr std::string_view kInsertTemplateWithoutStateVariations =
    "INSERT OR IGNORE INTO templates (id, name, description, type, default_terms, required_fields, trust_type, "
    "category) VALUES";

constexpr std::array<std::string_view, 7> kVestingAndAssignmentIds = {
    "asset_assignment_real_estate",
    "asset_assignment_bank_account",
    "asset_assignment_investment",
    "asset_assignment_vehicle",
    "asset_assignment_personal_property",
    "asset_assignment_business",
    "age_based_vesting",
};
constexpr std::array<std::string_view, 2> kInsuranceAndOtherIds = {"asset_assignment_insurance",
                                                                   "asset_assignment_other"};

// Each template row goes in by its own statement, so one failing row does not keep the others out.
void add_vesting_and_assignment_templates(sqlite3* conn) {
  for (const std::string_view& id : kVestingAndAssignmentIds)
    (void)insert_builtin_templates(conn, kInsertTemplateWithStateVariations, std::span(&id, 1),
                                   StateVariationsColumn::Named);
}

void add_asset_address_columns(sqlite3* conn) {
  for (std::string_view sql : {"ALTER TABLE assets ADD COLUMN address TEXT", "ALTER TABLE assets ADD COLUMN city TEXT",
                               "ALTER TABLE assets ADD COLUMN state TEXT", "ALTER TABLE assets ADD COLUMN zip TEXT"})
    (void)execute(conn, sql);
}

void add_terms_notarized_column(sqlite3* conn) {
  (void)execute(conn, "ALTER TABLE trusts ADD COLUMN terms_notarized INTEGER NOT NULL DEFAULT 0");
}

void create_amendment_tables(sqlite3* conn) { (void)execute_batch(conn, kAmendmentTablesScript); }

void use_per_person_beneficiary_sentences(sqlite3* conn) {
  (void)execute(conn,
                "UPDATE templates SET default_terms = '{{BENEFICIARY_DETAILS}}', required_fields = "
                "'beneficiary_details' WHERE id = 'beneficiary_designation'");
}

void add_included_in_terms_column(sqlite3* conn) {
  (void)execute(conn, "ALTER TABLE amendment_clauses ADD COLUMN is_included_in_terms INTEGER NOT NULL DEFAULT 0");
}

void add_insurance_and_other_templates(sqlite3* conn) {
  (void)insert_builtin_templates(conn, kInsertTemplateWithoutStateVariations, kInsuranceAndOtherIds,
                                 StateVariationsColumn::Omitted);
}

// Rows from before it hold NULL: their terms are judged by what the clauses assemble to when it
// matters, so no stored text changes and none is taken for hand-made or assembled by guess.
void add_terms_assembled_digest_column(sqlite3* conn) {
  (void)execute(conn, "ALTER TABLE trusts ADD COLUMN terms_assembled_digest TEXT");
}

struct Migration {
  int version;
  void (*run)(sqlite3*);  // nullptr: nothing to run, the change happens at opening
  std::string_view record_sql;
  std::string_view description;
};

// The version number stands in each record statement's text, as the rows are fixed.
constexpr Migration kMigrations[] = {
    {2, nullptr, "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (2, ?, ?)",
     "Add auto_regenerate column to trusts table"},
    {3, add_vesting_and_assignment_templates,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (3, ?, ?)",
     "Add asset assignment and age-based vesting templates"},
    {4, add_asset_address_columns,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (4, ?, ?)",
     "Add address columns to assets table"},
    {5, add_terms_notarized_column,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (5, ?, ?)",
     "Add terms_notarized column to trusts table"},
    {6, create_amendment_tables,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (6, ?, ?)",
     "Create amendments, amendment_clauses, amendment_signatures, terms_versions tables"},
    {7, use_per_person_beneficiary_sentences,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (7, ?, ?)",
     "Update beneficiary_designation template to use per-person sentences"},
    {8, add_included_in_terms_column,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (8, ?, ?)",
     "Add is_included_in_terms to amendment_clauses"},
    {9, add_insurance_and_other_templates,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (9, ?, ?)",
     "Add missing asset assignment templates for insurance and other/custom assets"},
    {10, add_terms_assembled_digest_column,
     "INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (10, ?, ?)",
     "Add terms_assembled_digest column to trusts table"},
};

// The largest recorded version; 0 when there is none or it cannot be read.
std::int32_t current_version(sqlite3* conn) {
  auto stmt = Statement::prepare(conn, kCurrentVersionSql);
  if (!stmt) return 0;
  auto stepped = stmt->step();
  if (!stepped || *stepped != StepResult::Row) return 0;
  auto version = stmt->int32(0);
  return version ? *version : 0;
}

}  // namespace

void apply_migrations(sqlite3* conn) {
  const std::int32_t current = current_version(conn);
  if (current >= kNewestVersion) return;
  // There is no version 1: a file without rows is older than every migration. Lower versions
  // that are missing above the first one are not filled in.
  const int first = current <= 1 ? 2 : current + 1;
  for (const Migration& migration : kMigrations) {
    if (migration.version < first) continue;
    if (migration.run) migration.run(conn);
    // Recorded whatever its statements did; a failed record makes it run again next opening.
    (void)execute(conn, migration.record_sql, {now_rfc3339(), migration.description});
  }
}

}  // namespace brindlemar
