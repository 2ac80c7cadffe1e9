#include "services/backup_service/export_document_copies.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include <fmt/format.h>

#include "base/logger.h"
#include "platform/file_access.h"
#include "platform/file_changes.h"
#include "services/backup_service/backup_row_members.h"
#include "services/backup_service/document_names.h"

namespace brindlemar::backup_export {

namespace {

// "will (2).pdf" for "will.pdf" and 2.
std::string numbered_file_name(const std::string& name, int n) {
  const std::filesystem::path path(name);
  return fmt::format("{} ({}){}", path.stem().string(), n, path.extension().string());
}

}  // namespace

std::expected<std::vector<DocumentFile>, std::string> read_document_files(RowsByTrust& rows, const BackupTable& table,
                                                                          std::size_t trusts) {
  const auto columns = column_members(table);
  int path_column = -1, name_column = -1;
  for (const RowMember& m : columns) {
    if (m.key == "original_file_path") path_column = m.column;
    if (m.key == "name") name_column = m.column;
  }
  std::vector<DocumentFile> files;
  auto check = [&](std::int64_t rowid) -> std::expected<void, std::string> {
    if (auto row = rows.go_to(rowid); !row) return row;
    if (std::string error = first_column_error(rows.row(), columns); !error.empty())
      return std::unexpected(std::move(error));
    return {};
  };
  for (const std::int64_t rowid : rows.of_no_trust())
    if (auto checked = check(rowid); !checked) return std::unexpected(std::move(checked.error()));
  for (std::size_t place = 0; place < trusts; ++place)
    for (const std::int64_t rowid : rows.of_trust(place)) {
      if (auto checked = check(rowid); !checked) return std::unexpected(std::move(checked.error()));
      const Statement& stmt = rows.row();
      if (stmt.is_null(path_column)) continue;
      const std::string_view path = *stmt.text_view(path_column);
      if (!path.empty())
        files.push_back(
            {std::string(*stmt.text_view(0)), std::string(path), std::string(*stmt.text_view(name_column))});
    }
  return files;
}

void DocumentCopies::remove(const std::filesystem::path& folder) const {
  for (const std::filesystem::path& copy : made) unlink_path(copy.c_str());
  if (made_folder) remove_folder(folder.c_str());  // only while it is empty
}

std::expected<DocumentCopies, std::string> copy_document_files(const std::vector<DocumentFile>& files,
                                                               const std::filesystem::path& folder,
                                                               const WriteGuards& guards,
                                                               const FileReplacement& backup) {
  constexpr int kMostNumberedNames = 10000;
  DocumentCopies copies;
  if (files.empty()) return copies;
  std::error_code absent;
  copies.made_folder = !std::filesystem::exists(folder, absent);
  if (auto made = create_private_folder(folder); !made) return std::unexpected(std::move(made.error()));
  auto refused = [&](const DocumentFile& file, std::string_view cause) {
    copies.remove(folder);
    return std::unexpected(fmt::format("Could not copy the file of document '{}': {}", file.name, cause));
  };
  for (const DocumentFile& file : files) {
    const auto file_name = document_file_name(file.name);
    struct stat source {};
    if (::stat(file.source.c_str(), &source) != 0 && errno != ENOENT && errno != ENOTDIR)
      return refused(file, os_error_text(errno));
    if (!file_name || !S_ISREG(source.st_mode)) {
      log_warn(kTargetLib, "Document file not found, skipping: {}", file.source);
      continue;
    }
    bool placed = false;
    for (int n = 1; n <= kMostNumberedNames && !placed; ++n) {
      const std::string candidate = n == 1 ? *file_name : numbered_file_name(*file_name, n);
      const std::filesystem::path target = folder / candidate;
      struct stat st {};
      if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return refused(file, os_error_text(errno));
        // The claim is on disk before the copy's name is.
        copies.claims.emplace_back(guards.data_folder, target, backup.target(), backup.identity());
        if (auto flushed = flush_claim_records(guards.data_folder); !flushed) return refused(file, flushed.error());
        auto copied = copy_regular_file(file.source, target, SourceLinks::Follow, FileMode::Private, guards);
        if (!copied) return refused(file, copied.error());
        copies.made.push_back(target);
        placed = true;
      } else {
        placed = S_ISREG(st.st_mode) && same_content(file.source, target);
      }
      if (placed && n > 1) copies.renamed[file.id] = candidate;
    }
    if (!placed) return refused(file, "every name for it in the documents folder is taken");
  }
  return copies;
}

}  // namespace brindlemar::backup_export
