/*
 * Writes one trust of a parsed backup through statements prepared beforehand: the trust's row
 * first, then its entity rows table by table, its clause configuration, and last the asset links,
 * which need the new ids gathered while the rows went in. The trust's id, its time and the map of
 * old ids to new live in members set anew for each trust, so one object serves trusts one after
 * another. Many bound values are views of these members or of the parsed document, so both must
 * stay as they are until the statement has run. A problem the import can live with becomes a
 * message in the errors array; any other is answered as an unexpected result.
 */
#include "services/backup_service/trust_import.h"

#include <optional>
#include <utility>

#include <sqlite3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "models/json_text.h"
#include "models/timestamp.h"
#include "services/backup_service/backup_tables.h"
#include "services/terms_service/clause_configs.h"
#include "services/trust_service/asset_beneficiaries.h"

namespace brindlemar::backup_import {

namespace {

// Filled by position from the array in run_element, so a column added or moved here must be added
// or moved there too. Both ?5 and ?6 get the import's time, not the times the backup recorded.
constexpr std::string_view kInsertImportedTrustSql =
    "INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, effective_date, terms, "
    "is_draft, is_encrypted, trust_settings, terms_notarized, terms_assembled_digest) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

// The documents folder as the records name the copies in it: absolute and without dot
// components, which the start-up clean-up requires of a recorded path. Its links are resolved
// too, as ".." read lexically after a link would name another folder.
std::filesystem::path record_form(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // Unlike canonical, weakly_canonical accepts a path whose last components do not exist yet.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute : resolved;
}

}  // namespace

std::expected<ImportStatements, std::string> prepare_statements(sqlite3* conn) {
  auto trust = Statement::prepare(conn, kInsertImportedTrustSql);
  if (!trust) return std::unexpected(std::move(trust.error()));
  std::vector<Statement> tables;
  std::vector<RowSlots> slots;
  // Both vectors follow the order of backup_tables(), which lets run_element pick a table, its
  // statement and its slots by one index.
  for (const BackupTable& table : backup_tables()) {
    auto stmt = Statement::prepare(conn, table.insert_sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    tables.push_back(std::move(*stmt));
    slots.emplace_back(table);
  }
  auto clauses = Statement::prepare(conn, kReplaceClauseConfigSql);
  if (!clauses) return std::unexpected(std::move(clauses.error()));
  auto link = Statement::prepare(conn, kInsertAssetLinkSql);
  if (!link) return std::unexpected(std::move(link.error()));
  return ImportStatements{std::move(*trust), std::move(tables), std::move(slots), std::move(*clauses),
                          std::move(*link)};
}

// `conn` must be the connection the statements were prepared on, since link_assets reads that
// connection's error code and transaction state after a failed insert. The arguments kept by
// reference must outlive this object.
TrustImport::TrustImport(sqlite3* conn, ImportStatements& stmts, const std::filesystem::path& documents,
                         const WriteGuards& guards, std::vector<DocumentCopy>& copies, PersonalValueRestorer& restorer,
                         BackupKey backup_key)
    : conn_(conn),
      stmts_(stmts),
      documents_(documents),
      temporaries_(record_form(documents)),
      guards_(guards),
      copies_(copies),
      restorer_(restorer),
      backup_key_(backup_key) {}

std::expected<bool, std::string> TrustImport::run_element(Value element, const OpenedValues& opened,
                                                          nlohmann::json& errors) {
  if (!element.is_object() || !element.contains("trust")) {
    errors.push_back("Missing 'trust' in trust data");
    return false;
  }
  const Value trust = element.member("trust");
  const BoundValue name = text_value(trust.member("name"), "Imported Trust");
  // std::get throws on anything but a text, so this relies on text_value giving a text whenever it
  // has a default.
  trust_name_ = std::get<std::string_view>(name.value());
  // A configuration the terms commands cannot read is left out; the trust and its parties come in.
  const bool configs_readable = readable_clause_configs(element.member("clause_configs"), configs_reader_);
  // Both pointers lead to the caller's arguments, so they hold only until this call returns.
  errors_ = &errors;
  opened_ = &opened;
  // Read once for the trust, so that its row and all its entity rows carry the same time.
  now_ = now_rfc3339();
  trust_id_ = uuids_.next();
  // The keys left by the previous trust are views into a document that may be gone by now, so the
  // map is emptied before anything is looked up in it.
  ids_.clear();
  unreadable_.clear();
  auto settings = restored_settings(trust.member("trust_settings"));
  if (!settings) return std::unexpected(std::move(settings.error()));
  // Built only after the settings are restored, as it may hold a view of `settings_`. A false in
  // `*settings` binds the settings as the file has them.
  const BoundValue values[] = {
      std::string_view(trust_id_),
      name,
      text_value(trust.member("type"), "living"),
      text_value(trust.member("state")),
      std::string_view(now_),
      std::string_view(now_),
      text_value(trust.member("established_date")),
      text_value(trust.member("effective_date")),
      text_value(trust.member("terms")),
      BoundValue(flag_value(trust.member("is_draft"), 1, true)),
      BoundValue(flag_value(trust.member("is_encrypted"), 0, true)),
      *settings ? BoundValue(std::string_view(settings_)) : text_value(trust.member("trust_settings")),
      BoundValue(flag_value(trust.member("terms_notarized"), 0, false)),
      text_value(element.member(kTermsDigestMember)),
  };
  if (auto inserted = stmts_.trust.run(values); !inserted) return std::unexpected(inserted.error());

  if (!element.contains("entities")) {
    errors.push_back(fmt::format("Missing entities for trust '{}'", std::get<std::string_view>(name.value())));
    return false;
  }
  const Value entities = element.member("entities");
  // Decided before any row goes in, because insert_row keeps old ids only when this is set.
  links_wanted_ = has_links(entities.member("assets"));
  std::vector<std::string> asset_ids;  // new ids, by position in "assets"
  const auto tables = backup_tables();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const Value rows = entities.member(tables[t].name);
    if (!rows.is_array()) continue;
    // Each element gives one id or stops the import, so asset_ids[i] is the new id of the asset at
    // position i. Passing over an element here would hang later links on the wrong assets.
    for (const Value row : rows.children()) {
      auto id = insert_row(stmts_.tables[t], stmts_.slots[t], tables[t], row);
      if (!id) return std::unexpected(std::move(id.error()));
      if (tables[t].name == "assets") asset_ids.push_back(std::move(*id));
    }
  }
  if (!configs_readable)
    errors.push_back(fmt::format(
        "Trust '{}' was imported without its clause configuration: it is not a list of clauses", trust_name_));
  else if (auto stored = store_clause_configs(element.member("clause_configs")); !stored)
    return std::unexpected(stored.error());
  // Runs after every table, so an asset can link to a row whatever the order of the tables.
  if (auto linked = link_assets(entities.member("assets"), asset_ids); !linked)
    return std::unexpected(std::move(linked.error()));
  if (!unreadable_.empty())
    errors.push_back(
        fmt::format("Trust '{}': these personal details could not be read and were kept as they "
                    "were: {}",
                    trust_name_, fmt::join(unreadable_, ", ")));
  return true;
}

std::expected<std::string, std::string> TrustImport::insert_row(Statement& stmt, const RowSlots& slots,
                                                                const BackupTable& table, Value row) {
  // Refilled for each row, so a member this row lacks reads as an empty value and not as the
  // previous row's. The size rests on `file_name` being the highest slot.
  members_.assign(slots.file_name + 1, Value());
  std::size_t expected = 0;
  row.for_each_member([&](std::string_view key, Value value) {  // in order: the last of a repeated key counts
    if (const std::size_t slot = slots.slot_of(key, expected); slot != RowSlots::kNoSlot) members_[slot] = value;
  });

  std::string id = uuids_.next();
  values_.clear();
  restored_.clear();
  // A row restores at most one value per column, so this capacity is never exceeded. Growth would
  // move short strings together with their characters and leave the bound views dangling.
  restored_.reserve(table.columns.size());  // never moved while views of them are bound
  // The order must match the table's INSERT: the new id, the trust's id, the columns in table
  // order, then the time twice. A table of 5 columns thus binds 9 values, its columns the third to
  // the seventh.
  values_.emplace_back(std::string_view(id));
  values_.emplace_back(std::string_view(trust_id_));
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const BackupColumn& column = table.columns[i];
    const Value value = members_[i];
    if (column.column == "file_path") {
      values_.push_back(
          document_file_path(slots.name ? members_[*slots.name] : Value(), members_[slots.file_name], id, value));
      continue;
    }
    if (slots.personal[i] && value.is_string() && restorer_.may_change(value.string())) {
      auto restored = restore(value.string());
      if (!restored) return std::unexpected(std::move(restored.error()));
      // Only Replace binds the restored text. Every other outcome falls through to the switch
      // below and binds what the file has, and Unreadable also leaves a note for the trust's
      // message.
      if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Replace) {
        values_.emplace_back(std::string_view(restored_.emplace_back(std::move(restored->value))));
        continue;
      }
      if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Unreadable) {
        const Value name = slots.name ? members_[*slots.name] : Value();
        // A trust protector named Ana with an unreadable "phone" column is listed as: trust
        // protector 'Ana' (phone). A row without a text for its name gets empty quotes.
        unreadable_.push_back(fmt::format("{} '{}' ({})", kind_label(slots.entity_type),
                                          name.is_string() ? name.string() : std::string_view(), column.column));
      }
    }
    // Each kind must add exactly one value; one that added none would shift every later value to
    // the wrong placeholder.
    switch (column.kind) {
      case BackupKind::RequiredText:
      case BackupKind::OptionalText: values_.push_back(text_value(value, column.import_default)); break;
      case BackupKind::OptionalReal: values_.push_back(real_value(value)); break;
      case BackupKind::OptionalInt32: values_.push_back(int32_value(value)); break;
    }
  }
  values_.emplace_back(std::string_view(now_));
  values_.emplace_back(std::string_view(now_));
  if (auto inserted = stmt.run(values_); !inserted) return std::unexpected(inserted.error());
  if (table.maps_ids && links_wanted_) {
    const Value old_id = members_[slots.id];
    // Tables that map ids share this one map, so when two rows carry the same old id, links go to
    // the one inserted later.
    if (old_id.is_string() && !old_id.string().empty()) ids_[old_id.string()] = id;
  }
  return id;
}

std::string TrustImport::kind_label(std::string_view entity_type) {
  std::string label(entity_type);
  for (char& c : label)
    if (c == '_') c = ' ';
  return label;
}

std::expected<void, std::string> TrustImport::store_clause_configs(Value configs) {
  if (configs.is_null()) return {};
  // The configuration may come as a text or as JSON itself: a text is bound as it stands, anything
  // else is written out first. `compact` is a named variable because the bound view needs it until
  // the statement has run.
  const std::string compact = configs.is_string() ? std::string() : json_value_text(configs.tree());
  const BoundValue values[] = {std::string_view(trust_id_),
                               configs.is_string() ? text_value(configs) : BoundValue(std::string_view(compact))};
  return stmts_.clauses.run(values);
}

// May answer true where no link results, as for an "allocated_to" of a lone comma, which costs
// only the map of ids. A wrong false would lose links, since no old id would be kept.
bool TrustImport::has_links(Value assets) {
  if (!assets.is_array()) return false;
  for (const Value asset : assets.children()) {
    const Value allocated = asset.member("allocated_to");
    if (allocated.is_string() && !allocated.string().empty()) return true;
    const Value linked = asset.member("beneficiary_ids");
    if (linked.is_array() && !linked.children().empty()) return true;
  }
  return false;
}

std::expected<void, std::string> TrustImport::link_assets(Value assets, const std::vector<std::string>& asset_ids) {
  const std::vector<Value> asset_values = assets.children();
  std::optional<std::string> lost;  // the error that stops the import
  for (std::size_t i = 0; i < asset_ids.size() && i < asset_values.size() && !lost; ++i) {
    auto link = [&](std::string_view old_id) {
      // The loops that call this cannot be left from in here, so once an error is held the
      // remaining calls end at this test, and the first error is the one reported.
      if (old_id.empty() || lost) return;
      const auto found = ids_.find(old_id);
      // An old id that no inserted row carried is passed over without a message.
      if (found == ids_.end()) return;
      const BoundValue values[] = {std::string_view(asset_ids[i]), std::string_view(found->second),
                                   std::string_view(trust_id_)};
      auto linked = stmts_.link.run(values);
      if (linked) return;
      // Read before anything else runs on the connection. A full disk or an I/O error may undo
      // only the statement and leave the transaction open, so an open one alone proves nothing.
      const bool refused = (sqlite3_extended_errcode(conn_) & 0xff) == SQLITE_CONSTRAINT;
      // The low byte of an extended code is its primary code: a primary key conflict is 1555, or
      // 0x613, and 0x13 is 19, SQLITE_CONSTRAINT. A nonzero autocommit means that no transaction
      // is open any more, so even a refused link then stops the import.
      if (!refused || sqlite3_get_autocommit(conn_) != 0) lost = std::move(linked.error());
    };
    const Value allocated = asset_values[i].member("allocated_to");
    if (allocated.is_string()) {
      std::string_view rest = allocated.string();
      // For " a1, b2," the first comma is at 3, which gives "a1"; the next piece gives "b2"; the
      // last is empty, so link ignores it, and with no comma left the loop ends.
      for (;;) {
        const std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        const std::size_t first = piece.find_first_not_of(" \t\r\n\f\v");
        piece = first == std::string_view::npos ? std::string_view() : piece.substr(first);
        // For an empty piece find_last_not_of answers npos, and npos + 1 wraps to 0, so the piece
        // stays empty.
        piece = piece.substr(0, piece.find_last_not_of(" \t\r\n\f\v") + 1);
        link(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    const Value linked = asset_values[i].member("beneficiary_ids");
    if (linked.is_array())
      for (const Value id : linked.children())
        if (id.is_string()) link(id.string());
  }
  if (lost) return std::unexpected(std::move(*lost));
  return {};
}

}  // namespace brindlemar::backup_import
