/*
 * Entities of every kind pass through the same few functions, driven by the `EntityKind` found for
 * a type key: it supplies the SQL, the column lists and the way each JSON member is read. A create
 * or update looks up the kind, encrypts the personal fields, binds the members by position, runs
 * the statement, and then logs the change and refreshes the trust. A delete runs the kind's
 * statements with the entity id and ends the same way. Reading loads the trust, fills eight lists
 * under one lock and decrypts six of them.
 */
#include "services/trust_service/trust_entities.h"

#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/record_rows.h"
#include "db/statement.h"
#include "models/timestamp.h"
#include "models/uuid.h"
#include "services/terms_service/terms_regeneration.h"
#include "services/trust_service/entity_kinds.h"
#include "services/trust_service/grantor_versions.h"
#include "services/trust_service/personal_fields.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

// The trust's `updated_at`, then its terms rebuilt, in the change's own transaction: a crash never
// leaves the change stored with the terms of before. A failed rebuild leaves the stored terms as
// they were and the change stands, unless the failure ended the transaction.
std::expected<void, std::string> touch_trust_and_terms(sqlite3* conn, std::string_view trust_id, std::string_view now) {
  // An error here is returned and fails the whole change, unlike an error of the rebuild that
  // follows.
  if (auto touched = touch_trust(conn, trust_id, now); !touched) return touched;
  (void)auto_regenerate_terms(conn, trust_id);
  return {};
}

std::string unknown_kind_text(std::string_view entity_type) {
  return fmt::format("Unknown entity type: {}", entity_type);
}

// The result points into `data`, so `data` must outlive it and stay unmodified. A null pointer
// means the member is missing or `data` is no object; a member that holds JSON null still gives a
// valid pointer, and `update_entity` relies on that difference.
const nlohmann::json* member_of(const nlohmann::json& data, std::string_view name) {
  if (!data.is_object()) return nullptr;
  const auto it = data.find(name);
  return it == data.end() ? nullptr : &*it;
}

// Binds one member by its read kind; a missing member or one of another JSON type binds NULL.
std::expected<void, std::string> bind_member(Statement& stmt, int index, const nlohmann::json* value, DataRead read) {
  if (value == nullptr) return stmt.bind_null(index);
  // A value of the wrong type leaves its case by `break` and reaches the NULL bind at the end, so
  // a mismatch is stored as NULL and not reported as an error.
  switch (read) {
    case DataRead::Text:
      if (value->is_string()) return stmt.bind_text(index, value->get_ref<const std::string&>());
      break;
    case DataRead::Real:
      // Whole numbers pass this test too, so 5 is bound as 5.0.
      if (value->is_number()) return stmt.bind_double(index, value->get<double>());
      break;
    case DataRead::Boolean:
      if (value->is_boolean()) return stmt.bind_int(index, value->get<bool>() ? 1 : 0);
      break;
    case DataRead::Integer:
      // Counts outside the signed 32-bit range are stored as NULL: the records hold 32-bit
      // counts, and one such value would make the trust's whole listing fail.
      if (value->is_number_unsigned()) {
        // The library reports unsigned values as integers as well, so they are tested first;
        // reading a huge one as signed could wrap. 2147483647 is bound, 2147483648 becomes NULL.
        const auto v = value->get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
          return stmt.bind_int(index, static_cast<std::int64_t>(v));
      } else if (value->is_number_integer()) {
        const auto v = value->get<std::int64_t>();
        // Negative counts arrive here: -2147483648 is still bound, one less becomes NULL. A number
        // with a fraction part, even 3.0, matches neither test and becomes NULL.
        if (std::in_range<std::int32_t>(v)) return stmt.bind_int(index, v);
      }
      break;
  }
  return stmt.bind_null(index);
}

// `key` must name a known kind, because the lookup result is used directly, and `R` must be the
// record type that the kind's SELECT yields.
template <class R>
std::expected<std::vector<R>, std::string> list_kind(sqlite3* conn, std::string_view key, std::string_view trust_id) {
  const EntityKind* kind = find_entity_kind(key);
  auto stmt = prepare_bound(conn, kind->select_sql, {trust_id});
  if (!stmt) return std::unexpected(stmt.error());
  return read_record_rows<R>(*stmt);
}

// Returns false on failure so that calls can be chained with `&&`: the first failed read stops the
// chain, later lists are not queried, and `error` holds that one message.
template <class R>
bool gather(std::vector<R>& list, std::expected<std::vector<R>, std::string>&& read, std::string& error) {
  if (!read) {
    error = std::move(read.error());
    return false;
  }
  list = std::move(*read);
  return true;
}

// Each record is moved out, decrypted and put back in its place, so the order of the list stays
// the same.
template <class R>
void decrypt_list(std::string_view key, std::vector<R>& list) {
  for (R& record : list) record = decrypt_entity_record(key, std::move(record));
}

// The meeting name an update writes: a non-empty name from `data`, else the stored one.
std::expected<std::optional<std::string>, std::string> settled_name(sqlite3* conn, const EntityKind& kind,
                                                                    const nlohmann::json& data, std::string_view id) {
  const nlohmann::json* name = member_of(data, "name");
  if (name && name->is_string() && !name->get_ref<const std::string&>().empty())
    return std::optional<std::string>(name->get<std::string>());
  // Reached when the name is missing, is not a string or is empty. No stored row gives an empty
  // optional, not an error.
  auto stmt = prepare_bound(conn, kind.stored_name_sql, {id});
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (*row != StepResult::Row) return std::optional<std::string>{};
  return stmt->optional_text(0);
}

}  // namespace

std::expected<TrustEntities, std::string> get_entities(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) -> std::expected<TrustEntities, std::string> {
    // Loading the trust first makes an unknown id an error; otherwise it would look like a trust
    // with eight empty lists.
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());

    TrustEntities entities;
    entities.trust = std::move(*trust);
    std::string error;
    const bool ok =
        gather(entities.beneficiaries, list_kind<Beneficiary>(conn, "beneficiary", trust_id), error) &&
        gather(entities.trustees, list_kind<Trustee>(conn, "trustee", trust_id), error) &&
        gather(entities.grantors, list_kind<Grantor>(conn, "grantor", trust_id), error) &&
        gather(entities.representatives, list_kind<Representative>(conn, "representative", trust_id), error) &&
        gather(entities.trust_protectors, list_kind<TrustProtector>(conn, "trust_protector", trust_id), error) &&
        gather(entities.assets, list_kind<Asset>(conn, "asset", trust_id), error) &&
        gather(entities.documents, list_kind<Document>(conn, "document", trust_id), error) &&
        gather(entities.meeting_minutes, list_kind<MeetingMinute>(conn, "meeting_minute", trust_id), error);
    if (!ok) return std::unexpected(std::move(error));

    // Decryption starts only after all eight reads have succeeded. Documents and meeting minutes
    // are handed out as read.
    decrypt_list("beneficiary", entities.beneficiaries);
    decrypt_list("trustee", entities.trustees);
    decrypt_list("grantor", entities.grantors);
    decrypt_list("representative", entities.representatives);
    decrypt_list("trust_protector", entities.trust_protectors);
    decrypt_list("asset", entities.assets);
    return entities;
  });
}

// `name` is bound from its own argument, not from `data`. The id is made before the transaction
// and returned only if the write succeeds.
std::expected<std::string, std::string> create_entity(Database& db, std::string entity_type, std::string trust_id,
                                                      std::string name, nlohmann::json data) {
  const std::string now = now_rfc3339();
  std::string id = new_uuid_v4();

  auto created = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    const EntityKind* kind = find_entity_kind(entity_type);
    if (kind == nullptr) return std::unexpected(unknown_kind_text(entity_type));
    // `data` is moved from here on, so the code below must use `values`. A failed encryption ends
    // the change before anything is written.
    auto sealed = encrypt_pii_fields(conn, kind->key, std::move(data));
    if (!sealed) return std::unexpected(sealed.error());
    const nlohmann::json values = std::move(*sealed);

    auto stmt = Statement::prepare(conn, kind->insert_sql);
    if (!stmt) return std::unexpected(stmt.error());
    // Parameters are counted in the order id, trust id, name, the kind's columns, then `now`
    // twice. With three columns these are 1, 2, 3, then 4 to 6, then 7 and 8; `insert_sql` must
    // use the same order.
    int index = 0;
    std::expected<void, std::string> bound = stmt->bind_text(++index, id);
    if (bound) bound = stmt->bind_text(++index, trust_id);
    if (bound) bound = stmt->bind_text(++index, name);
    for (const DataColumn& column : kind->insert_columns) {
      if (!bound) break;
      const nlohmann::json* value = member_of(values, column.member);
      // Only a missing or non-string value is replaced by `now`; an empty string is still a string
      // and is stored as given.
      if (column.defaults_to_now && !(value && value->is_string())) bound = stmt->bind_text(++index, now);
      else bound = bind_member(*stmt, ++index, value, column.read);
    }
    if (bound) bound = stmt->bind_text(++index, now);
    if (bound) bound = stmt->bind_text(++index, now);
    if (!bound) return bound;
    if (auto inserted = stmt->execute(); !inserted) return std::unexpected(inserted.error());

    // The version history and the audit trail never fail the change they record.
    if (kind->key == "grantor") (void)snapshot_grantor_version(conn, id, trust_id);
    (void)log_audit(conn, trust_id, "create", entity_type, id, fmt::format("Created {}: {}", entity_type, name));
    return touch_trust_and_terms(conn, trust_id, now);
  });
  if (!created) return std::unexpected(created.error());
  return id;
}

// The row is found by `id` alone. `trust_id` names the trust that gets the audit entry, the new
// `updated_at` and the rebuilt terms, so it must be the trust the entity belongs to.
std::expected<std::string, std::string> update_entity(Database& db, std::string entity_type, std::string id,
                                                      std::string trust_id, nlohmann::json data) {
  const std::string now = now_rfc3339();

  auto updated = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    const EntityKind* kind = find_entity_kind(entity_type);
    if (kind == nullptr) return std::unexpected(unknown_kind_text(entity_type));
    auto sealed = encrypt_pii_fields(conn, kind->key, std::move(data));
    if (!sealed) return std::unexpected(sealed.error());
    const nlohmann::json values = std::move(*sealed);

    // The outer optional tells whether this kind settles its name at all, the inner one is the
    // name, which may be NULL. Both must be kept apart, since an empty inner value is still bound.
    std::optional<std::optional<std::string>> meeting_name;
    if (!kind->stored_name_sql.empty()) {
      auto settled = settled_name(conn, *kind, values, id);
      if (!settled) return std::unexpected(settled.error());
      meeting_name = std::move(*settled);
    }

    // The snapshot comes before the UPDATE so that it can record the values about to be replaced;
    // in `create_entity` it follows the INSERT, as there is no row to record earlier.
    if (kind->key == "grantor") (void)snapshot_grantor_version(conn, id, trust_id);

    auto stmt = Statement::prepare(conn, kind->update_sql);
    if (!stmt) return std::unexpected(stmt.error());
    int index = 0;
    std::expected<void, std::string> bound;
    // A column marked `kept_when_absent` takes two parameters, a flag and then the value; the
    // others take one. With one such column followed by a plain one, the flag is 1, its value 2,
    // the plain value 3, `now` 4 and the id 5, and `update_sql` must match.
    for (const DataColumn& column : kind->update_columns) {
      if (!bound) break;
      const nlohmann::json* value = member_of(values, column.member);
      // The settled name takes exactly one parameter, with no flag before it, even if the column
      // is marked as kept.
      if (meeting_name && column.member == "name") {
        bound = stmt->bind_optional_text(++index, *meeting_name);
        continue;
      }
      if (column.kept_when_absent) {
        // The flag tells a missing member from one sent as null: missing binds 0 and NULL, an
        // explicit null binds 1 and NULL.
        bound = stmt->bind_int(++index, value != nullptr ? 1 : 0);
        if (!bound) break;
      }
      bound = bind_member(*stmt, ++index, value, column.read);
    }
    if (bound) bound = stmt->bind_text(++index, now);
    if (bound) bound = stmt->bind_text(++index, id);
    if (!bound) return bound;
    if (auto changed = stmt->execute(); !changed) return std::unexpected(changed.error());

    (void)log_audit(conn, trust_id, "update", entity_type, id, fmt::format("Updated {}: {}", entity_type, id));
    return touch_trust_and_terms(conn, trust_id, now);
  });
  if (!updated) return std::unexpected(updated.error());
  return id;
}

std::expected<void, std::string> delete_entity(Database& db, std::string entity_type, std::string id,
                                               std::string trust_id) {
  auto deleted = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    const EntityKind* kind = find_entity_kind(entity_type);
    if (kind == nullptr) return std::unexpected(unknown_kind_text(entity_type));
    // The statements run in the listed order, each with the entity id as its only argument, and
    // the first failure ends the deletion.
    for (std::string_view sql : kind->delete_sql)
      if (auto removed = execute(conn, sql, {id}); !removed) return std::unexpected(removed.error());

    (void)log_audit(conn, trust_id, "delete", entity_type, id, fmt::format("Deleted {}: {}", entity_type, id));
    const std::string now = now_rfc3339();
    return touch_trust_and_terms(conn, trust_id, now);
  });
  return deleted;
}

}  // namespace brindlemar
