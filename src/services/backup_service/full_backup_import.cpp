#include "services/backup_service/full_backup_import.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/logger.h"
#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/lock_settings.h"
#include "encryption/pii_fields.h"
#include "encryption/secret_text.h"
#include "models/json_document.h"
#include "models/json_text.h"
#include "models/timestamp.h"
#include "models/utf8.h"
#include "models/uuid.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/kill_point.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/backup_file_layout.h"
#include "services/backup_service/backup_tables.h"
#include "services/backup_service/document_names.h"
#include "services/output_files.h"
#include "services/terms_service/clause_configs.h"
#include "services/trust_service/asset_beneficiaries.h"

namespace brindlemar {

namespace {

constexpr std::string_view kInsertTrustSql =
    "INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, effective_date, terms, "
    "is_draft, is_encrypted, trust_settings, terms_notarized) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
    "?12, ?13)";

// A value to bind. Texts are views into the parsed file or into the import's own strings,
// which outlive the statement's run, so nothing is copied before SQLite copies it in.
using BoundValue = SqlArg;

using Value = JsonDocument::Value;
using Type = JsonDocument::Type;

BoundValue text_value(Value value, std::string_view fallback = {}) {
  if (value.is_string()) return value.string();
  if (!fallback.empty()) return fallback;
  return BoundValue();
}

// Counts and flags of the entity tables are read back as 32-bit integers: a wider value is
// stored as NULL so it cannot make its trust unreadable.
BoundValue int32_value(Value value) {
  if (value.type() == Type::Unsigned) {
    const auto v = value.unsigned_integer();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int64_t>(v);
  } else if (value.type() == Type::Integer) {
    const auto v = value.integer();
    if (std::in_range<std::int32_t>(v)) return v;
  }
  return BoundValue();
}

BoundValue real_value(Value value) {
  if (value.is_number()) return value.real();
  return BoundValue();
}

// A trust flag as 1 or 0: a boolean, or (when allowed) any 64-bit integer; otherwise the default.
std::int64_t flag_value(Value value, std::int64_t fallback, bool integers_allowed) {
  if (value.is_boolean()) return value.boolean() ? 1 : 0;
  if (integers_allowed && value.type() == Type::Unsigned)
    return value.unsigned_integer() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? (value.unsigned_integer() != 0 ? 1 : 0)
               : fallback;
  if (integers_allowed && value.type() == Type::Integer) return value.integer() != 0 ? 1 : 0;
  return fallback;
}

// Where each member of a table's row objects goes: its column's position among the table's
// columns, or the id's slot after them. Built once, so a row's members are read in one pass.
struct RowSlots {
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  std::size_t id = 0;
  std::size_t file_name = 0;  // a document's file name in the documents folder
  std::optional<std::size_t> name;
  std::vector<bool> personal;    // by column: a personal field of the table
  std::string_view entity_type;  // of the table's personal fields
  // Every key the export writes for the table with its slot (kNoSlot for the members the import
  // does not read), in the order it writes them, and each key's place in that order.
  std::vector<std::pair<std::string_view, std::size_t>> in_file_order;
  std::unordered_map<std::string_view, std::size_t> place_of;

  explicit RowSlots(const BackupTable& table) : id(table.columns.size()), file_name(id + 1) {
    const PiiTable* pii = pii_fields_for_table(table.name);
    if (pii) entity_type = pii->entity_type;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      in_file_order.push_back({table.columns[i].member(), i});
      if (table.columns[i].member() == "name") name = i;
      personal.push_back(pii != nullptr && pii->has_column(table.columns[i].column));
    }
    in_file_order.push_back({"id", id});
    if (table.name == "documents") in_file_order.push_back({kBackupFileNameKey, file_name});
    for (const std::string_view key : {"trust_id", "created_at", "updated_at"}) in_file_order.push_back({key, kNoSlot});
    if (table.name == "assets") in_file_order.push_back({"beneficiary_ids", kNoSlot});
    std::sort(in_file_order.begin(), in_file_order.end());
    for (std::size_t i = 0; i < in_file_order.size(); ++i) place_of.emplace(in_file_order[i].first, i);
  }

  // A row as our export writes it names its members in order, so each key is first compared with
  // the one expected next; any other is looked up, and the one after it is expected next.
  std::size_t slot_of(std::string_view key, std::size_t& expected) const {
    if (expected < in_file_order.size() && in_file_order[expected].first == key)
      return in_file_order[expected++].second;
    const auto found = place_of.find(key);
    if (found == place_of.end()) return kNoSlot;
    expected = found->second + 1;
    return in_file_order[found->second].second;
  }
};

// Whether the terms commands can read the configuration: a JSON array, or a text holding one.
// Absent and null mean the trust has none.
bool readable_clause_configs(Value configs) {
  if (configs.is_null() || configs.is_array()) return true;
  if (!configs.is_string()) return false;
  try {
    return nlohmann::json::parse(configs.string()).is_array();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

struct ImportStatements {
  Statement trust;
  std::vector<Statement> tables;
  std::vector<RowSlots> slots;  // by table, as `tables`
  Statement clauses;
  Statement link;
};

std::expected<ImportStatements, std::string> prepare_statements(sqlite3* conn) {
  auto trust = Statement::prepare(conn, kInsertTrustSql);
  if (!trust) return std::unexpected(std::move(trust.error()));
  std::vector<Statement> tables;
  std::vector<RowSlots> slots;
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

// A copy of a document file, made under a temporary name that is recorded as pending until the
// import commits, so a crash before then leaves it to the next start's clean-up. Once the rows
// are committed it takes its own name; a rolled-back import removes it.
struct DocumentCopy {
  std::filesystem::path temporary;
  std::filesystem::path target;  // the path its row stores
  PendingRecord record;
};

// What the backup's own key can do for the values the loaded key does not read.
enum class BackupKey {
  NotRecorded,  // the backup records no key form: such values are kept and reported
  NotGiven,     // the import needs the backup's passphrase
  Unusable,     // the recorded form gives no key
  Derived,
};

std::filesystem::path absolute_or_as_is(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

class TrustImport {
 public:
  // Every copy of a document file made goes to `copies`.
  TrustImport(sqlite3* conn, ImportStatements& stmts, const std::filesystem::path& documents, const WriteGuards& guards,
              std::vector<DocumentCopy>& copies, PersonalValueRestorer& restorer, BackupKey backup_key)
      : conn_(conn),
        stmts_(stmts),
        documents_(documents),
        temporaries_(absolute_or_as_is(documents)),
        guards_(guards),
        copies_(copies),
        restorer_(restorer),
        backup_key_(backup_key) {}

  // After the last trust: a passphrase that read none of the values it was needed for is the
  // wrong one, and nothing is imported.
  std::expected<void, std::string> check_backup_key() const {
    if (needs_backup_key_ && !backup_key_read_) return std::unexpected(std::string(kWrongBackupPassphraseText));
    return {};
  }

  // Inserts one element of "trusts"; a problem that does not stop the import goes to `errors`.
  // Answers whether the trust counts as imported.
  std::expected<bool, std::string> run_element(Value element, nlohmann::json& errors) {
    if (!element.is_object() || !element.contains("trust")) {
      errors.push_back("Missing 'trust' in trust data");
      return false;
    }
    const Value trust = element.member("trust");
    const BoundValue name = text_value(trust.member("name"), "Imported Trust");
    trust_name_ = std::get<std::string_view>(name.value());
    if (!readable_clause_configs(element.member("clause_configs"))) {
      errors.push_back(
          fmt::format("Trust '{}' was not imported: its clause configuration is not a list of clauses", trust_name_));
      return false;
    }
    errors_ = &errors;
    now_ = now_rfc3339();
    trust_id_ = uuids_.next();
    ids_.clear();
    unreadable_.clear();
    auto settings = restored_settings(trust.member("trust_settings"));
    if (!settings) return std::unexpected(std::move(settings.error()));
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
    };
    if (auto inserted = stmts_.trust.run(values); !inserted) return std::unexpected(inserted.error());

    if (!element.contains("entities")) {
      errors.push_back(fmt::format("Missing entities for trust '{}'", std::get<std::string_view>(name.value())));
      return false;
    }
    const Value entities = element.member("entities");
    links_wanted_ = has_links(entities.member("assets"));
    std::vector<std::string> asset_ids;  // new ids, by position in "assets"
    const auto tables = backup_tables();
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const Value rows = entities.member(tables[t].name);
      if (!rows.is_array()) continue;
      for (const Value row : rows.children()) {
        auto id = insert_row(stmts_.tables[t], stmts_.slots[t], tables[t], row);
        if (!id) return std::unexpected(std::move(id.error()));
        if (tables[t].name == "assets") asset_ids.push_back(std::move(*id));
      }
    }
    if (auto stored = store_clause_configs(element.member("clause_configs")); !stored)
      return std::unexpected(stored.error());
    if (auto linked = link_assets(entities.member("assets"), asset_ids); !linked)
      return std::unexpected(std::move(linked.error()));
    if (!unreadable_.empty())
      errors.push_back(
          fmt::format("Trust '{}': these personal details could not be read and were kept as they "
                      "were: {}",
                      trust_name_, fmt::join(unreadable_, ", ")));
    return true;
  }

 private:
  // Inserts one row under a fresh id; answers the new id.
  std::expected<std::string, std::string> insert_row(Statement& stmt, const RowSlots& slots, const BackupTable& table,
                                                     Value row) {
    members_.assign(slots.file_name + 1, Value());
    std::size_t expected = 0;
    row.for_each_member([&](std::string_view key, Value value) {  // in order: the last of a repeated key counts
      if (const std::size_t slot = slots.slot_of(key, expected); slot != RowSlots::kNoSlot) members_[slot] = value;
    });

    std::string id = uuids_.next();
    values_.clear();
    restored_.clear();
    restored_.reserve(table.columns.size());  // never moved while views of them are bound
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
        if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Replace) {
          values_.emplace_back(std::string_view(restored_.emplace_back(std::move(restored->value))));
          continue;
        }
        if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Unreadable) {
          const Value name = slots.name ? members_[*slots.name] : Value();
          unreadable_.push_back(fmt::format("{} '{}' ({})", kind_label(slots.entity_type),
                                            name.is_string() ? name.string() : std::string_view(), column.column));
        }
      }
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
      if (old_id.is_string() && !old_id.string().empty()) ids_[old_id.string()] = id;
    }
    return id;
  }

  // The document's file is looked up in the backup's own documents folder only, by the name the
  // backup gave it there or else by its name's last component; a link there counts as no file.
  // Found, it is copied under the new id and the copy's path is stored (a copy that fails keeps
  // the found file's path). A file the backup does not hold leaves the document without one: a
  // path from the file itself is never stored.
  BoundValue document_file_path(Value name, Value backup_file_name, const std::string& new_id, Value original) {
    if (!original.is_string() || original.string().empty()) return BoundValue();
    const std::string_view document = name.is_string() ? name.string() : std::string_view("document");
    const auto file_name = document_file_name(backup_file_name.is_string() ? backup_file_name.string() : document);
    if (!file_name || !is_regular_file_no_follow(documents_ / *file_name)) {
      errors_->push_back(
          fmt::format("Document '{}' of trust '{}' was imported without its file: the file is not in "
                      "the backup's documents folder",
                      document, trust_name_));
      return BoundValue();
    }
    const std::filesystem::path found = documents_ / *file_name;
    const std::filesystem::path copy = documents_ / fmt::format("{}_{}", new_id, *file_name);
    auto [record_id, temporary] = temporary_name(temporaries_);
    PendingRecord record(guards_.data_folder, record_id, temporary);
    // The copy takes its name only after the commit, so a name the folder cannot hold is found now.
    std::expected<void, std::string> copied = std::unexpected(os_error_text(ENAMETOOLONG));
    if (copy.filename().native().size() <= name_max())
      copied = copy_regular_file(found, temporary, SourceLinks::Refuse, FileMode::Private, guards_);
    if (!copied) {
      log_warn(kTargetLib, "Could not copy document {}: {}", found.string(), copied.error());
      file_path_ = found.string();
    } else {
      copies_.push_back({std::move(temporary), copy, std::move(record)});
      file_path_ = copy.string();
      kill_point("import-document-copied");
    }
    return std::string_view(file_path_);
  }

  // The longest file name the documents folder holds.
  std::size_t name_max() {
    if (name_max_ == 0) {
      const long limit = ::pathconf(temporaries_.c_str(), _PC_NAME_MAX);
      name_max_ = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    }
    return name_max_;
  }

  // A stored personal value restored. A value that only the backup's own key may read stops the
  // import when that key is not at hand.
  std::expected<PersonalValueRestorer::Restored, std::string> restore(std::string_view stored) {
    auto restored = restorer_.restore(stored);
    if (!restored || !restored->unreadable_now || backup_key_ == BackupKey::NotRecorded) return restored;
    if (backup_key_ == BackupKey::NotGiven) return std::unexpected(std::string(kBackupPassphraseNeededText));
    if (backup_key_ == BackupKey::Unusable)
      return std::unexpected(std::string("Invalid backup: its recorded field key cannot be used"));
    needs_backup_key_ = true;
    if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Replace) backup_key_read_ = true;
    return restored;
  }

  // "trust_protector" as "trust protector".
  static std::string kind_label(std::string_view entity_type) {
    std::string label(entity_type);
    for (char& c : label)
      if (c == '_') c = ' ';
    return label;
  }

  // The trust's settings text with its tax identifier restored, in `settings_`; false when the
  // text stays as the file has it (no identifier, or one that needs nothing).
  std::expected<bool, std::string> restore_settings_text(std::string_view text) {
    nlohmann::json settings;
    try {
      settings = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    if (!settings.is_object()) return false;
    const auto tax_id = settings.find("tax_id");
    if (tax_id == settings.end() || !tax_id->is_string()) return false;
    const std::string& stored = tax_id->get_ref<const std::string&>();
    auto restored = restore(stored);
    if (!restored) return std::unexpected(std::move(restored.error()));
    if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Unreadable)
      unreadable_.push_back("the trust's tax ID");
    if (restored->outcome != PersonalValueRestorer::Restored::Outcome::Replace) return false;
    *tax_id = std::move(restored->value);
    settings_ = json_value_text(settings);
    return true;
  }
  std::expected<bool, std::string> restored_settings(Value settings) {
    if (!settings.is_string()) return false;
    return restore_settings_text(settings.string());
  }

  std::expected<void, std::string> store_clause_configs(Value configs) {
    if (configs.is_null()) return {};
    const std::string compact = configs.is_string() ? std::string() : json_value_text(configs.tree());
    const BoundValue values[] = {std::string_view(trust_id_),
                                 configs.is_string() ? text_value(configs) : BoundValue(std::string_view(compact))};
    return stmts_.clauses.run(values);
  }

  // Whether any asset names a link: a text in "allocated_to" or an element of "beneficiary_ids".
  static bool has_links(Value assets) {
    if (!assets.is_array()) return false;
    for (const Value asset : assets.children()) {
      const Value allocated = asset.member("allocated_to");
      if (allocated.is_string() && !allocated.string().empty()) return true;
      const Value linked = asset.member("beneficiary_ids");
      if (linked.is_array() && !linked.children().empty()) return true;
    }
    return false;
  }

  // Links from each asset's "allocated_to" (old ids separated by commas) and "beneficiary_ids".
  // A link the database refuses (an id of a trustee, say) is skipped, unless its failure ended
  // the transaction (a full disk, an I/O error): what follows would be stored row by row.
  std::expected<void, std::string> link_assets(Value assets, const std::vector<std::string>& asset_ids) {
    const std::vector<Value> asset_values = assets.children();
    std::optional<std::string> lost;  // the error that ended the transaction
    for (std::size_t i = 0; i < asset_ids.size() && i < asset_values.size() && !lost; ++i) {
      auto link = [&](std::string_view old_id) {
        if (old_id.empty() || lost) return;
        const auto found = ids_.find(old_id);
        if (found == ids_.end()) return;
        const BoundValue values[] = {std::string_view(asset_ids[i]), std::string_view(found->second),
                                     std::string_view(trust_id_)};
        if (auto linked = stmts_.link.run(values); !linked && sqlite3_get_autocommit(conn_) != 0)
          lost = std::move(linked.error());
      };
      const Value allocated = asset_values[i].member("allocated_to");
      if (allocated.is_string()) {
        std::string_view rest = allocated.string();
        for (;;) {
          const std::size_t comma = rest.find(',');
          std::string_view piece = rest.substr(0, comma);
          const std::size_t first = piece.find_first_not_of(" \t\r\n\f\v");
          piece = first == std::string_view::npos ? std::string_view() : piece.substr(first);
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

  sqlite3* conn_;
  ImportStatements& stmts_;
  const std::filesystem::path& documents_;
  const std::filesystem::path temporaries_;  // the documents folder as an absolute path, as records name files
  const WriteGuards& guards_;
  std::vector<DocumentCopy>& copies_;
  PersonalValueRestorer& restorer_;
  const BackupKey backup_key_;
  bool needs_backup_key_ = false;  // a value only the backup's key may read was met
  bool backup_key_read_ = false;   // and the backup's key read one
  std::size_t name_max_ = 0;       // once known
  nlohmann::json* errors_ = nullptr;
  std::string trust_name_;
  std::string settings_;                 // the trust's restored settings text
  std::vector<std::string> restored_;    // the row's restored personal values
  std::vector<std::string> unreadable_;  // the trust's personal values nothing reads
  std::string trust_id_;
  std::string now_;
  // Old id -> new id, within one trust, kept only when its assets link to any; the old ids are
  // views into the trust's parsed text.
  std::unordered_map<std::string_view, std::string> ids_;
  bool links_wanted_ = false;
  std::vector<Value> members_;      // the row being inserted, by its table's slots
  std::vector<BoundValue> values_;  // the row being inserted
  std::string file_path_;           // a document's decided path, while its row is inserted
  UuidBatch uuids_;
};

// The parse of a whole backup file, for a text without a layout of its own; its refusals are the
// texts the import answers with.
std::expected<JsonDocument, std::string> parse_backup_text(const std::string& bytes) {
  // Both parsers refuse invalid UTF-8, so a text that parses needs no check of its own; a
  // refused one reports bad UTF-8 before any other problem.
  auto parsed = parse_json_document_with_limit(bytes, kMaxJsonDepth);
  if (!parsed) {
    if (!is_valid_utf8(bytes))
      return std::unexpected(std::string("Failed to read backup: stream did not contain valid UTF-8"));
    if (parsed.error().too_deep)
      return std::unexpected(fmt::format("Invalid JSON: nested more than {} levels deep", kMaxJsonDepth));
    return std::unexpected(fmt::format("Invalid JSON: {}", parsed.error().message));
  }
  return std::move(*parsed);
}

// The elements of a backup's "trusts": those of the whole parsed file, or each parsed from its
// text when it is reached, so only one is held at a time. A text that does not parse gives no
// element: the caller then reads the file whole, whose parse says what is wrong with it.
class TrustElements {
 public:
  explicit TrustElements(std::vector<Value> parsed) : parsed_(std::move(parsed)) {}
  explicit TrustElements(const std::vector<std::string_view>& texts) : texts_(&texts) {}

  std::size_t size() const { return texts_ ? texts_->size() : parsed_.size(); }

  // The element at `i`, readable until the next call.
  std::optional<Value> at(std::size_t i) {
    if (!texts_) return parsed_[i];
    current_.reset();
    // Root object and "trusts" array around it; the file's text is padded for the fast parser.
    auto parsed = reader_.parse((*texts_)[i], true, kMaxJsonDepth, 2);
    if (!parsed) return std::nullopt;
    current_.emplace(std::move(*parsed));
    return current_->root();
  }

 private:
  std::vector<Value> parsed_;
  const std::vector<std::string_view>* texts_ = nullptr;
  JsonDocumentReader reader_;
  std::optional<JsonDocument> current_;
};

// What a piece of a laid-out file that does not parse makes of a step: the file is read whole.
struct ReadWhole {};

// The root members the import reads, whichever way the file was read.
struct BackupRoot {
  std::optional<std::string> version;     // "backup_version", when it is a string
  std::optional<FieldKeyForm> field_key;  // the key form the file records, if any
};

std::optional<std::string> version_text(Value version) {
  if (!version.is_string()) return std::nullopt;
  return std::string(version.string());
}

// Inserts every trust of `trusts` in one transaction. Answers ReadWhole, with nothing imported,
// when an element's text does not parse.
std::expected<std::string, std::variant<std::string, ReadWhole>> import_trusts(
    Database& db, const std::string& backup_path, const BackupRoot& root, TrustElements& trusts,
    const std::optional<std::string>& backup_passphrase) {
  if (!root.version) return std::unexpected(std::string("Unsupported backup version: 0"));
  if (*root.version != kBackupVersion)
    return std::unexpected(fmt::format("Unsupported backup version: {}", *root.version));
  const std::filesystem::path documents = backup_documents_folder(backup_path);
  // The key of the passphrase the backup was made with, for the values the loaded key does not
  // read; derived before the database is locked, as it takes as long as a passphrase check.
  BackupKey backup_key = BackupKey::NotRecorded;
  std::optional<DataKey> key;
  if (root.field_key) {
    if (!backup_passphrase) {
      backup_key = BackupKey::NotGiven;
    } else {
      key = derive_field_key(*backup_passphrase, *root.field_key);
      backup_key = key ? BackupKey::Derived : BackupKey::Unusable;
    }
  }

  std::vector<DocumentCopy> copies;
  bool read_whole = false;
  auto result = db.write([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto stmts = prepare_statements(conn);
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    const WriteGuards guards = write_guards(conn);
    PersonalValueRestorer restorer(lock_settings::passphrase_stored(conn), std::move(key));
    TrustImport import(conn, *stmts, documents, guards, copies, restorer, backup_key);
    nlohmann::json errors = nlohmann::json::array();
    std::int64_t imported = 0;
    for (std::size_t i = 0; i < trusts.size(); ++i) {
      const std::optional<Value> element = trusts.at(i);
      if (!element) {
        read_whole = true;
        return std::unexpected(std::string());
      }
      auto counted = import.run_element(*element, errors);
      if (!counted) return std::unexpected(std::move(counted.error()));
      if (*counted) ++imported;
    }
    if (auto checked = import.check_backup_key(); !checked) return std::unexpected(std::move(checked.error()));
    nlohmann::json result = nlohmann::json::object();
    result["errors"] = std::move(errors);
    result["imported"] = imported;
    return json_value_text(result);
  });
  // Nothing of a rolled-back import stays: its copies go with its rows. Those of a committed
  // one take the names its rows store; their records go with the copies either way.
  for (const DocumentCopy& copy : copies)
    if (!result) {
      ::unlink(copy.temporary.c_str());
    } else if (::rename(copy.temporary.c_str(), copy.target.c_str()) != 0) {
      log_warn(kTargetLib, "Could not name the imported copy of a document {}: {}", copy.target.string(),
               os_error_text(errno));
      ::unlink(copy.temporary.c_str());
    }
  copies.clear();
  if (read_whole) return std::unexpected(ReadWhole{});
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

// The import of a file whose layout was found: the root members and then each trust are parsed
// one at a time. ReadWhole when a piece does not parse.
std::expected<std::string, std::variant<std::string, ReadWhole>> import_laid_out(
    Database& db, const std::string& backup_path, const BackupFileLayout& layout,
    const std::optional<std::string>& backup_passphrase) {
  // Every member is parsed, as a parse of the whole file would; the last of a key counts.
  BackupRoot root;
  JsonDocumentReader reader;
  for (const BackupFileLayout::Member& member : layout.members) {
    auto parsed = reader.parse(member.value, true, kMaxJsonDepth, 1);
    if (!parsed) return std::unexpected(ReadWhole{});
    if (member.key == "backup_version") root.version = version_text(parsed->root());
    if (member.key == kBackupFieldKeyMember) root.field_key = recorded_field_key_form(parsed->root().tree());
  }
  TrustElements trusts(layout.trusts);
  return import_trusts(db, backup_path, root, trusts, backup_passphrase);
}

}  // namespace

std::expected<std::string, std::string> import_full_backup(Database& db, std::string backup_path,
                                                           std::optional<std::string> backup_passphrase) {
  std::string no_passphrase;
  WipeOnExit wipe_passphrase{backup_passphrase ? *backup_passphrase : no_passphrase};
  if (db.poisoned()) return std::unexpected(std::string(kPoisonedLockText));
  auto bytes = read_whole_file(backup_path, simdjson::SIMDJSON_PADDING);
  if (!bytes) return std::unexpected(fmt::format("Failed to read backup: {}", bytes.error()));
  auto text_of = [](std::variant<std::string, ReadWhole>& error) { return std::move(std::get<std::string>(error)); };

  if (const auto layout = backup_file_layout(*bytes)) {
    auto imported = import_laid_out(db, backup_path, *layout, backup_passphrase);
    if (imported) return std::move(*imported);
    if (!std::holds_alternative<ReadWhole>(imported.error())) return std::unexpected(text_of(imported.error()));
  }
  // Any other text is parsed whole: its values are read the same way, and its parse words
  // whatever is wrong with it.
  auto backup = parse_backup_text(*bytes);
  if (!backup) return std::unexpected(std::move(backup.error()));
  const Value trusts = backup->root().member("trusts");
  const BackupRoot root{version_text(backup->root().member("backup_version")),
                        recorded_field_key_form(backup->root().member(kBackupFieldKeyMember).tree())};
  if (root.version == kBackupVersion && !trusts.is_array())
    return std::unexpected(std::string("Invalid backup: missing 'trusts' array"));
  TrustElements elements(trusts.children());
  auto imported = import_trusts(db, backup_path, root, elements, backup_passphrase);
  if (!imported) return std::unexpected(text_of(imported.error()));  // a parsed file is never read again
  return std::move(*imported);
}

}  // namespace brindlemar
