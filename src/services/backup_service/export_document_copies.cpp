#include "services/backup_service/export_document_copies.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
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

// The length of the longest start of `text` of at most `limit` bytes that ends between two
// characters of its UTF-8 form.
std::size_t cut_between_characters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// "will.pdf" for n = 1, "will (2).pdf" for 2, and so on; a name longer than the folder can hold
// keeps its extension and as much of its stem as fits.
std::string numbered_file_name(const std::string& name, int n, std::size_t most_bytes) {
  if (n == 1 && name.size() <= most_bytes) return name;
  const std::filesystem::path path(name);
  std::string stem = path.stem().string();
  std::string extension = path.extension().string();
  const std::string number = n == 1 ? std::string() : fmt::format(" ({})", n);
  if (number.size() + extension.size() >= most_bytes) extension.clear();
  const std::size_t room = most_bytes - std::min(most_bytes, number.size() + extension.size());
  stem.resize(cut_between_characters(stem, room));
  if (stem.empty()) stem = "document";
  return stem + number + extension;
}

// Why a document's stored path gives no file of the user's to copy, or nothing when it does.
std::optional<std::string> missing_file_cause(const DocumentFile& file, const WriteGuards& guards,
                                              std::expected<void, std::string>& failure) {
  // A relative path would name a file of whatever folder the program runs in; the documents
  // tab stores only the chosen file's name.
  if (!std::filesystem::path(file.source).is_absolute()) return "only its file's name is stored, not where the file is";
  struct stat source {};
  if (::lstat(file.source.c_str(), &source) != 0) {
    // A name no file can have is as missing as one that is not there.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
      return fmt::format("the file is missing ({})", os_error_text(errno));
    failure = std::unexpected(os_error_text(errno));
    return std::nullopt;
  }
  // A link may have been put there, or changed, after the user chose the file.
  if (S_ISLNK(source.st_mode)) return "its path is a symbolic link";
  if (!S_ISREG(source.st_mode)) return "it is not a regular file";
  if (is_data_folder_file(file.source, guards.data_folder)) return "its file is one of this program's own data files";
  return std::nullopt;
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
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t most_bytes = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
  for (const DocumentFile& file : files) {
    std::expected<void, std::string> failure;
    const std::optional<std::string> cause = missing_file_cause(file, guards, failure);
    if (!failure) return refused(file, failure.error());
    if (cause) {
      log_warn(kTargetLib, "Document file not copied into the backup: {}", file.source);
      copies.left_out.push_back({file.name, *cause});
      continue;
    }
    // A name that gives no file name ("", "..", "C:") still gets its file carried, under a
    // name of its own that the document's row records.
    const std::optional<std::string> own_name = document_file_name(file.name);
    const std::string file_name = own_name.value_or("document");
    bool placed = false;
    for (int n = 1; n <= kMostNumberedNames && !placed; ++n) {
      const std::string candidate = numbered_file_name(file_name, n, most_bytes);
      const std::filesystem::path target = folder / candidate;
      struct stat st {};
      if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return refused(file, os_error_text(errno));
        // The claim is on disk before the copy's name is.
        copies.claims.emplace_back(guards.data_folder, target, backup.target(), backup.identity());
        if (auto flushed = flush_claim_records(guards.data_folder); !flushed) return refused(file, flushed.error());
        auto copied = copy_regular_file(file.source, target, SourceLinks::Refuse, FileMode::Private, guards);
        if (!copied) return refused(file, copied.error());
        copies.made.push_back(target);
        placed = true;
      } else {
        placed = S_ISREG(st.st_mode) && same_content(file.source, target);
      }
      if (placed && candidate != own_name) copies.renamed[file.id] = candidate;
    }
    if (!placed) return refused(file, "every name for it in the documents folder is taken");
  }
  return copies;
}

}  // namespace brindlemar::backup_export
