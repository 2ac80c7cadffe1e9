// One trust of a backup on its way into the database: its row, its entity tables' rows under
// fresh ids and the import's timestamps, its clause configuration and its asset links, inserted
// with statements prepared once for the whole import. It runs inside the import's write
// transaction and commits nothing itself: a problem that stops the import is answered as an
// error for the caller to roll back, and the document copies it makes are the caller's to name
// or remove (import_document_copies.h).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/statement.h"
#include "models/uuid.h"
#include "platform/files.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/import_backup_key.h"
#include "services/backup_service/import_document_copies.h"
#include "services/backup_service/import_row_values.h"
#include "services/backup_service/trust_read_ahead.h"

struct sqlite3;

namespace brindlemar::backup_import {

struct ImportStatements {
  Statement trust;
  std::vector<Statement> tables;
  std::vector<RowSlots> slots;  // by table, as `tables`
  Statement clauses;
  Statement link;
};

std::expected<ImportStatements, std::string> prepare_statements(sqlite3* conn);

class TrustImport {
 public:
  // Every copy of a document file made goes to `copies`.
  TrustImport(sqlite3* conn, ImportStatements& stmts, const std::filesystem::path& documents, const WriteGuards& guards,
              std::vector<DocumentCopy>& copies, PersonalValueRestorer& restorer, BackupKey backup_key);

  // After the last trust: a passphrase that read none of the values it was needed for is the
  // wrong one, and nothing is imported.
  std::expected<void, std::string> check_backup_key() const;

  // Inserts one element of "trusts"; a problem that does not stop the import goes to `errors`.
  // `opened`: those of its personal values already found to open under the loaded key. Answers
  // whether the trust counts as imported.
  std::expected<bool, std::string> run_element(Value element, const OpenedValues& opened, nlohmann::json& errors);

  // The folders a failed copy of a document changed, for place_document_copies to flush.
  const std::set<std::filesystem::path>& changed_folders() const { return changed_folders_; }

 private:
  // Inserts one row under a fresh id; answers the new id.
  std::expected<std::string, std::string> insert_row(Statement& stmt, const RowSlots& slots, const BackupTable& table,
                                                     Value row);

  // The document's file is looked up in the backup's own documents folder only, by the name the
  // backup gave it there or else by its name's last component; a link there counts as no file.
  // Found, it is copied under the new id and the copy's path is stored (a copy that fails keeps
  // the found file's path, and the import's errors say so). A file the backup does not hold
  // leaves the document without one: a path from the file itself is never stored.
  BoundValue document_file_path(Value name, Value backup_file_name, const std::string& new_id, Value original);

  // The longest file name the documents folder holds.
  std::size_t name_max();

  // A stored personal value restored. A value that only the backup's own key may read stops the
  // import when that key is not at hand.
  std::expected<PersonalValueRestorer::Restored, std::string> restore(std::string_view stored);

  // "trust_protector" as "trust protector".
  static std::string kind_label(std::string_view entity_type);

  // The trust's settings text with its tax identifier restored, in `settings_`; false when the
  // text stays as the file has it (no identifier, or one that needs nothing).
  std::expected<bool, std::string> restore_settings_text(std::string_view text);

  std::expected<bool, std::string> restored_settings(Value settings);

  std::expected<void, std::string> store_clause_configs(Value configs);

  // Whether any asset names a link: a text in "allocated_to" or an element of "beneficiary_ids".
  static bool has_links(Value assets);

  // Links from each asset's "allocated_to" (old ids separated by commas) and "beneficiary_ids".
  // A link a constraint refuses (an id of a trustee, say) is skipped, unless its failure ended
  // the transaction: what follows would be stored row by row. Any other failure (a full disk, an
  // I/O error) stops the import, whether or not the transaction is still open.
  std::expected<void, std::string> link_assets(Value assets, const std::vector<std::string>& asset_ids);

  sqlite3* conn_;
  ImportStatements& stmts_;
  const std::filesystem::path& documents_;
  const std::filesystem::path temporaries_;  // the documents folder in the form records name files in
  const WriteGuards& guards_;
  std::vector<DocumentCopy>& copies_;
  PersonalValueRestorer& restorer_;
  const BackupKey backup_key_;
  bool needs_backup_key_ = false;  // a value only the backup's key may read was met
  bool backup_key_read_ = false;   // and the backup's key read one
  std::size_t name_max_ = 0;       // once known
  nlohmann::json* errors_ = nullptr;
  const OpenedValues* opened_ = nullptr;  // of the trust being inserted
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
  std::set<std::filesystem::path> changed_folders_;
  UuidBatch uuids_;
  JsonDocumentReader configs_reader_;  // a clause configuration's text, beside the trust's document
};

}  // namespace brindlemar::backup_import
