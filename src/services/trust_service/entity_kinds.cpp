#include "services/trust_service/entity_kinds.h"

#include <array>

#include "encryption/pii_fields.h"

namespace brindlemar {

namespace {

using R = DataRead;

// --- beneficiaries -------------------------------------------------------------------------
constexpr DataColumn kBeneficiaryInsert[] = {
    {"relationship"}, {"date_of_birth"}, {"address"}, {"city"},       {"state"},      {"zip"},
    {"email"},        {"phone"},         {"percentage", R::Real},     {"is_primary", R::Boolean}, {"conditions"},
};
// is_primary and conditions are part of the edit form; leaving them out would drop the edit.
constexpr DataColumn kBeneficiaryUpdate[] = {
    {"name"}, {"email"},        {"phone"},        {"address"}, {"city"}, {"state"}, {"zip"},
    {"relationship"}, {"percentage", R::Real}, {"is_primary", R::Boolean}, {"conditions"},
};
constexpr std::string_view kBeneficiaryDelete[] = {"DELETE FROM beneficiaries WHERE id = ?1"};

// --- trustees ------------------------------------------------------------------------------
constexpr DataColumn kTrusteeInsert[] = {
    {"role"},  {"date_of_birth"}, {"address"}, {"city"},         {"state"},         {"zip"},
    {"email"}, {"phone"},         {"powers"},  {"compensation"}, {"successor_for"},
};
// compensation and successor_for are part of the edit form, like the beneficiary's extras.
constexpr DataColumn kTrusteeUpdate[] = {
    {"name"}, {"email"}, {"phone"}, {"address"}, {"city"}, {"state"}, {"zip"},
    {"role"}, {"compensation"}, {"successor_for"},
};
constexpr std::string_view kTrusteeDelete[] = {"DELETE FROM trustees WHERE id = ?1"};

// --- grantors ------------------------------------------------------------------------------
constexpr DataColumn kGrantorInsert[] = {
    {"address"}, {"city"}, {"state"}, {"zip"}, {"email"}, {"phone"}, {"conditions"},
};
constexpr DataColumn kGrantorUpdate[] = {
    {"name"}, {"email"}, {"phone"}, {"address"}, {"city"}, {"state"}, {"zip"},
};
constexpr std::string_view kGrantorDelete[] = {
    "DELETE FROM grantor_versions WHERE grantor_id = ?1",
    "DELETE FROM grantors WHERE id = ?1",
};

// --- representatives -----------------------------------------------------------------------
constexpr DataColumn kRepresentativeInsert[] = {
    {"role"}, {"phone"}, {"email"}, {"address"}, {"city"}, {"state"}, {"zip"}, {"authority"},
};
constexpr DataColumn kRepresentativeUpdate[] = {
    {"name"}, {"email"}, {"phone"}, {"address"}, {"city"}, {"state"}, {"zip"}, {"authority"},
};
constexpr std::string_view kRepresentativeDelete[] = {"DELETE FROM representatives WHERE id = ?1"};

// --- trust protectors ----------------------------------------------------------------------
constexpr DataColumn kProtectorInsert[] = {
    {"role"}, {"phone"}, {"email"}, {"address"}, {"city"}, {"state"}, {"zip"}, {"contact"}, {"powers"}, {"conditions"},
};
constexpr DataColumn kProtectorUpdate[] = {
    {"name"}, {"email"}, {"phone"}, {"address"}, {"city"}, {"state"}, {"zip"},
    {"role"}, {"contact"}, {"powers"}, {"conditions"},
};
constexpr std::string_view kProtectorDelete[] = {"DELETE FROM trust_protectors WHERE id = ?1"};

// --- assets --------------------------------------------------------------------------------
// On create the type comes from the member "type", on edit from "asset_type" (the record's key).
constexpr DataColumn kAssetInsert[] = {
    {"type"},     {"description"},  {"value", R::Real}, {"account_number"}, {"institution"}, {"location"},
    {"allocated_to"}, {"notes"},    {"address"},        {"city"},           {"state"},       {"zip"},
};
constexpr DataColumn kAssetUpdate[] = {
    {"name"},    {"asset_type"}, {"value", R::Real}, {"institution"}, {"account_number"}, {"description"},
    {"address"}, {"city"},       {"state"},          {"zip"},         {"allocated_to"},
};
constexpr std::string_view kAssetDelete[] = {
    "DELETE FROM asset_beneficiaries WHERE asset_id = ?1",
    "DELETE FROM assets WHERE id = ?1",
};

// --- documents -----------------------------------------------------------------------------
// The page's document edit sends only the name and the notarized flag: the type (NOT NULL) and
// the path are written only when `data` has them, so such an edit keeps them.
constexpr DataColumn kDocumentInsert[] = {
    {"type"}, {"file_path"}, {"is_notarized", R::Boolean},
};
constexpr DataColumn kDocumentUpdate[] = {
    {"name"},
    {"doc_type", R::Text, /*kept_when_absent=*/true},
    {"file_path", R::Text, /*kept_when_absent=*/true},
    {"is_notarized", R::Boolean},
};
constexpr std::string_view kDocumentDelete[] = {"DELETE FROM documents WHERE id = ?1"};

// --- meeting minutes -----------------------------------------------------------------------
constexpr DataColumn kMeetingInsert[] = {
    {"meeting_date", R::Text, false, /*defaults_to_now=*/true},
    {"meeting_time"}, {"meeting_type"}, {"location"}, {"attendees"}, {"agenda"}, {"discussion"}, {"decisions"},
    {"votes_for", R::Integer}, {"votes_against", R::Integer}, {"votes_abstain", R::Integer},
    {"action_items"}, {"next_meeting_date"}, {"conducted_by"}, {"notes"},
};
constexpr DataColumn kMeetingUpdate[] = {
    {"name"},
    {"meeting_date"}, {"meeting_time"}, {"meeting_type"}, {"location"}, {"attendees"}, {"agenda"}, {"discussion"},
    {"decisions"}, {"votes_for", R::Integer}, {"votes_against", R::Integer}, {"votes_abstain", R::Integer},
    {"action_items"}, {"next_meeting_date"}, {"conducted_by"}, {"notes"},
};
constexpr std::string_view kMeetingDelete[] = {"DELETE FROM meeting_minutes WHERE id = ?1"};

// In the order of the TrustEntities lists.
constexpr EntityKind kKinds[] = {
    {
        .key = "beneficiary",
        .table = "beneficiaries",
        .insert_sql = "INSERT INTO beneficiaries (id, trust_id, name, relationship, date_of_birth, address, city, "
                      "state, zip, email, phone, percentage, is_primary, conditions, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        .insert_columns = kBeneficiaryInsert,
        .update_sql = "UPDATE beneficiaries SET name=?1,email=?2,phone=?3,address=?4,city=?5,state=?6,zip=?7,"
                      "relationship=?8,percentage=?9,is_primary=?10,conditions=?11,updated_at=?12 WHERE id=?13",
        .update_columns = kBeneficiaryUpdate,
        .stored_name_sql = {},
        .delete_sql = kBeneficiaryDelete,
        .select_sql = "SELECT id, trust_id, name, relationship, date_of_birth, address, city, state, zip, email, "
                      "phone, percentage, is_primary, conditions, created_at, updated_at FROM beneficiaries "
                      "WHERE trust_id = ?1",
    },
    {
        .key = "trustee",
        .table = "trustees",
        .insert_sql = "INSERT INTO trustees (id, trust_id, name, role, date_of_birth, address, city, state, zip, "
                      "email, phone, powers, compensation, successor_for, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        .insert_columns = kTrusteeInsert,
        .update_sql = "UPDATE trustees SET name=?1,email=?2,phone=?3,address=?4,city=?5,state=?6,zip=?7,role=?8,"
                      "compensation=?9,successor_for=?10,updated_at=?11 WHERE id=?12",
        .update_columns = kTrusteeUpdate,
        .stored_name_sql = {},
        .delete_sql = kTrusteeDelete,
        .select_sql = "SELECT id, trust_id, name, role, date_of_birth, address, city, state, zip, email, phone, "
                      "powers, compensation, successor_for, created_at, updated_at FROM trustees WHERE trust_id = ?1",
    },
    {
        .key = "grantor",
        .table = "grantors",
        .insert_sql = "INSERT INTO grantors (id, trust_id, name, address, city, state, zip, email, phone, "
                      "conditions, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        .insert_columns = kGrantorInsert,
        .update_sql = "UPDATE grantors SET name=?1,email=?2,phone=?3,address=?4,city=?5,state=?6,zip=?7,"
                      "updated_at=?8 WHERE id=?9",
        .update_columns = kGrantorUpdate,
        .stored_name_sql = {},
        .delete_sql = kGrantorDelete,
        .select_sql = "SELECT id, trust_id, name, address, city, state, zip, email, phone, conditions, created_at, "
                      "updated_at FROM grantors WHERE trust_id = ?1",
    },
    {
        .key = "representative",
        .table = "representatives",
        .insert_sql = "INSERT INTO representatives (id, trust_id, name, role, phone, email, address, city, state, "
                      "zip, authority, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        .insert_columns = kRepresentativeInsert,
        .update_sql = "UPDATE representatives SET name=?1,email=?2,phone=?3,address=?4,city=?5,state=?6,zip=?7,"
                      "authority=?8,updated_at=?9 WHERE id=?10",
        .update_columns = kRepresentativeUpdate,
        .stored_name_sql = {},
        .delete_sql = kRepresentativeDelete,
        .select_sql = "SELECT id, trust_id, name, role, phone, email, address, city, state, zip, authority, "
                      "created_at, updated_at FROM representatives WHERE trust_id = ?1",
    },
    {
        .key = "trust_protector",
        .table = "trust_protectors",
        .insert_sql = "INSERT INTO trust_protectors (id, trust_id, name, role, phone, email, address, city, state, "
                      "zip, contact, powers, conditions, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
        .insert_columns = kProtectorInsert,
        .update_sql = "UPDATE trust_protectors SET name=?1,email=?2,phone=?3,address=?4,city=?5,state=?6,zip=?7,"
                      "role=?8,contact=?9,powers=?10,conditions=?11,updated_at=?12 WHERE id=?13",
        .update_columns = kProtectorUpdate,
        .stored_name_sql = {},
        .delete_sql = kProtectorDelete,
        .select_sql = "SELECT id, trust_id, name, role, phone, email, address, city, state, zip, contact, powers, "
                      "conditions, created_at, updated_at FROM trust_protectors WHERE trust_id = ?1",
    },
    {
        .key = "asset",
        .table = "assets",
        .insert_sql = "INSERT INTO assets (id, trust_id, name, type, description, value, account_number, "
                      "institution, location, allocated_to, notes, address, city, state, zip, created_at, "
                      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        .insert_columns = kAssetInsert,
        .update_sql = "UPDATE assets SET name=?1,type=?2,value=?3,institution=?4,account_number=?5,description=?6,"
                      "address=?7,city=?8,state=?9,zip=?10,allocated_to=?11,updated_at=?12 WHERE id=?13",
        .update_columns = kAssetUpdate,
        .stored_name_sql = {},
        .delete_sql = kAssetDelete,
        .select_sql = "SELECT id, trust_id, name, type, description, value, account_number, institution, location, "
                      "allocated_to, notes, address, city, state, zip, created_at, updated_at FROM assets "
                      "WHERE trust_id = ?1",
    },
    {
        .key = "document",
        .table = "documents",
        .insert_sql = "INSERT INTO documents (id, trust_id, name, type, file_path, is_notarized, created_at, "
                      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        .insert_columns = kDocumentInsert,
        .update_sql = "UPDATE documents SET name=?1,type=CASE WHEN ?2 THEN ?3 ELSE type END,"
                      "file_path=CASE WHEN ?4 THEN ?5 ELSE file_path END,is_notarized=?6,updated_at=?7 WHERE id=?8",
        .update_columns = kDocumentUpdate,
        .stored_name_sql = {},
        .delete_sql = kDocumentDelete,
        .select_sql = "SELECT id, trust_id, name, type, file_path, file_hash, is_notarized, notarization_date, "
                      "notarization_doc, created_at, updated_at FROM documents WHERE trust_id = ?1",
    },
    {
        .key = "meeting_minute",
        .table = "meeting_minutes",
        .insert_sql = "INSERT INTO meeting_minutes (id, trust_id, name, meeting_date, meeting_time, meeting_type, "
                      "location, attendees, agenda, discussion, decisions, votes_for, votes_against, votes_abstain, "
                      "action_items, next_meeting_date, conducted_by, notes, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                      "?19, ?20)",
        .insert_columns = kMeetingInsert,
        .update_sql = "UPDATE meeting_minutes SET name=?1,meeting_date=?2,meeting_time=?3,meeting_type=?4,"
                      "location=?5,attendees=?6,agenda=?7,discussion=?8,decisions=?9,votes_for=?10,"
                      "votes_against=?11,votes_abstain=?12,action_items=?13,next_meeting_date=?14,"
                      "conducted_by=?15,notes=?16,updated_at=?17 WHERE id=?18",
        .update_columns = kMeetingUpdate,
        .stored_name_sql = "SELECT name FROM meeting_minutes WHERE id = ?1",
        .delete_sql = kMeetingDelete,
        .select_sql = "SELECT id, trust_id, name, meeting_date, meeting_time, meeting_type, location, attendees, "
                      "agenda, discussion, decisions, votes_for, votes_against, votes_abstain, action_items, "
                      "next_meeting_date, conducted_by, notes, created_at, updated_at FROM meeting_minutes "
                      "WHERE trust_id = ?1",
    },
};

}  // namespace

std::span<const EntityKind> entity_kinds() { return kKinds; }

const EntityKind* find_entity_kind(std::string_view key) {
  for (const EntityKind& kind : kKinds)
    if (kind.key == key) return &kind;
  return nullptr;
}

std::span<const std::string_view> personal_fields(std::string_view key) {
  const EntityKind* kind = find_entity_kind(key);
  if (kind == nullptr) return {};
  const PiiTable* entry = pii_fields_for_table(kind->table);
  return entry ? entry->columns : std::span<const std::string_view>{};
}

}  // namespace brindlemar
