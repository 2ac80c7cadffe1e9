/*
 * Copies a backup's document files in stages tied to the import's transaction. While rows are
 * read, document_file_path makes each copy under a temporary name and gives the row its final
 * path; place_document_copies renames the copies before the commit, and settle_document_copies
 * keeps or removes them after it. At start-up, files whose claims outlived an import are checked
 * against the documents table.
 */
#include "services/backup_service/import_document_copies.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>
#include <utility>

#include <unistd.h>

#include <fmt/format.h>

#include "base/logger.h"
#include "db/statement.h"
#include "platform/file_access.h"
#include "platform/file_changes.h"
#include "platform/kill_point.h"
#include "services/backup_service/document_names.h"
#include "services/backup_service/trust_import.h"

namespace brindlemar::backup_import {

std::expected<void, std::string> place_document_copies(std::vector<DocumentCopy>& copies,
                                                       const std::filesystem::path& data_folder,
                                                       const std::set<std::filesystem::path>& changed_folders) {
  std::set<std::filesystem::path> folders = changed_folders;
  if (!copies.empty()) {
    // Every claim is made and flushed before the first rename, so a crash between two renames
    // leaves no file under its final name without a record for start-up to find.
    for (DocumentCopy& copy : copies) copy.claim.emplace(data_folder, copy.target);
    if (auto flushed = flush_claim_records(data_folder); !flushed)
      return std::unexpected(fmt::format("Could not record the imported copies of the documents: {}", flushed.error()));
  }
  for (DocumentCopy& copy : copies) {
    if (rename_path(copy.temporary.c_str(), copy.target.c_str()) != 0)
      return std::unexpected(fmt::format("Could not name the imported copy of a document {}: {}", copy.target.string(),
                                         os_error_text(errno)));
    // Set right after the rename: if a later copy fails, settle_document_copies removes this one
    // by its target and those not yet renamed by their temporary names.
    copy.placed = true;
    folders.insert(copy.target.parent_path());
  }
  // The names must be on disk before the rows that store them are.
  for (const std::filesystem::path& folder : folders) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || flush_fd(fd.get()) != 0)
      return std::unexpected(fmt::format("Could not name the imported copies of the documents in {}: {}",
                                         folder.string(), os_error_text(errno)));
  }
  return {};
}

// To be called only once the transaction has ended. The list is cleared after the unlinks, so each
// record outlasts the file it names.
void settle_document_copies(std::vector<DocumentCopy>& copies, bool committed) {
  if (!committed)
    for (const DocumentCopy& copy : copies) unlink_path((copy.placed ? copy.target : copy.temporary).c_str());
  copies.clear();
}

// Gives NULL when the row had no path or its file is not found, otherwise a view of file_path_.
// The next call that finds a file overwrites that string, so the row must be run before then.
BoundValue TrustImport::document_file_path(Value name, Value backup_file_name, const std::string& new_id,
                                           Value original) {
  if (!original.is_string() || original.string().empty()) return BoundValue();
  const std::string_view document = name.is_string() ? name.string() : std::string_view("document");
  const auto file_name = document_file_name(backup_file_name.is_string() ? backup_file_name.string() : document);
  // The check does not follow a symbolic link, so a link in the documents folder counts as a
  // missing file.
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
  // The copy takes its name only at the end of the import, so a name the folder cannot hold is found now.
  std::expected<void, std::string> copied = std::unexpected(os_error_text(ENAMETOOLONG));
  // With a limit of 255 bytes and a 36-byte id, the file's own name can take 218 after the
  // underscore; a longer one skips the copy and keeps the error set above.
  if (copy.filename().native().size() <= name_max())
    copied = copy_regular_file(found, temporary, SourceLinks::Refuse, FileMode::Private, guards_);
  if (!copied) {
    log_warn(kTargetLib, "Could not copy document {}: {}", found.string(), copied.error());
    errors_->push_back(
        fmt::format("Document '{}' of trust '{}' was imported naming the backup's own file: its copy could not be "
                    "made: {}",
                    document, trust_name_, copied.error()));
    // The copy's temporary files may have come and gone there.
    changed_folders_.insert(documents_);
    // The row falls back to the backup's own file. Nothing is added to copies_, so a rollback does
    // not remove that file.
    file_path_ = found.string();
  } else {
    copies_.push_back({std::move(temporary), copy, std::move(record)});
    file_path_ = copy.string();
    kill_point("import-document-copied");
  }
  return std::string_view(file_path_);
}

// Zero means the limit has not been asked for yet. pathconf answers -1 on failure or when there is
// no limit, and NAME_MAX then stands in.
std::size_t TrustImport::name_max() {
  if (name_max_ == 0) {
    const long limit = ::pathconf(temporaries_.c_str(), _PC_NAME_MAX);
    name_max_ = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  }
  return name_max_;
}

}  // namespace brindlemar::backup_import

namespace brindlemar {

namespace {

// The match is on the exact path text, which works because the claim and the row both take their
// path from the same copy target.
constexpr std::string_view kDocumentNamingFileSql = "SELECT 1 FROM documents WHERE file_path = ?1 LIMIT 1";

}  // namespace

void remove_unclaimed_import_copies(Database& db, const std::filesystem::path& data_folder) {
  (void)db.read([&](sqlite3* conn) -> std::expected<void, std::string> {
    remove_unclaimed_files(data_folder, [&](const std::string& path) {
      // A file whose row cannot be looked up stays, and so does its record: removing a
      // document's file would lose it, and dropping the record would keep a stray one for good.
      auto stmt = prepare_bound(conn, kDocumentNamingFileSql, {std::string_view(path)});
      if (!stmt) return CopyClaim::Unknown;
      auto row = stmt->step();
      if (!row) return CopyClaim::Unknown;
      return *row == StepResult::Row ? CopyClaim::Claimed : CopyClaim::Unclaimed;
    });
    return {};
  });
}

}  // namespace brindlemar
