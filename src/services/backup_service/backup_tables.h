// The eight entity tables as the full backup holds them: for each, its array key under
// "entities" (also the table's name) and its columns, taken from the entity tables' one
// description with what only the backup adds. Every table's SELECTs (each row's trust id, and
// the rows from a rowid on) and its INSERT are built from the same list, in the same
// column order: id, trust_id, name, the described columns, created_at, updated_at. Column names
// here are constants; nothing from a backup file ever becomes part of an SQL text.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brindlemar {

// The file's form: the version an import accepts, and the program version an export records.
inline constexpr const char* kBackupVersion = "1.0";
inline constexpr const char* kBackupAppVersion = "1.0.0";
// The member of a document's object that names its file in the documents folder, present only
// when that is not the last component of the document's name (the name was taken there).
inline constexpr const char* kBackupFileNameKey = "backup_file_name";
// The member of a trust's element beside "trust" that holds its terms' digest (terms_origin.h):
// a text, or null where the trust's row has none. A backup without it imports the trust with
// none, so its terms are judged against its clauses as those of an older row are.
inline constexpr const char* kTermsDigestMember = "terms_assembled_digest";

// How a column's value is read from the database on export and from the file on import.
enum class BackupKind {
  RequiredText,  // a text; anything else makes the row unreadable on export
  OptionalText,  // a text or NULL; on import any non-string member is NULL
  OptionalReal,  // a number or NULL, written as a float
  OptionalInt32  // an integer in the signed 32-bit range or NULL; on import anything else is NULL
};

struct BackupColumn {
  std::string_view column;
  BackupKind kind = BackupKind::OptionalText;
  std::string_view key = {};             // the member's key when it differs from the column's name
  std::string_view import_default = {};  // stored on import when the member is no string

  std::string_view member() const { return key.empty() ? column : key; }
};

struct BackupTable {
  std::string_view name;                  // table and array key
  std::span<const BackupColumn> columns;  // between trust_id and created_at
  bool maps_ids = false;                  // old ids enter the import's id map (asset links refer to them)
  std::string trust_ids_sql;              // every row's trust_id and rowid, in the engine's order
  std::string from_rowid_sql;             // the rows from rowid ?1 on in rowid order, each with its rowid last

  std::string insert_sql;
};

// In the order the import inserts them: beneficiaries, trustees, grantors, representatives,
// trust protectors, assets, documents, meeting minutes.
std::span<const BackupTable> backup_tables();

// The generated columns around the listed ones in every statement.
inline constexpr int kBackupLeadingColumns = 2;   // id, trust_id
inline constexpr int kBackupTrailingColumns = 2;  // created_at, updated_at

}  // namespace brindlemar
