#include "services/backup_service/import_document_copies.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include <fmt/format.h>

#include "base/logger.h"
#include "platform/file_access.h"
#include "platform/file_changes.h"
#include "platform/kill_point.h"
#include "services/backup_service/document_names.h"
#include "services/backup_service/trust_import.h"

namespace brindlemar::backup_import {

void settle_document_copies(std::vector<DocumentCopy>& copies, bool committed) {
  for (const DocumentCopy& copy : copies)
    if (!committed) {
      unlink_path(copy.temporary.c_str());
    } else if (rename_path(copy.temporary.c_str(), copy.target.c_str()) != 0) {
      log_warn(kTargetLib, "Could not name the imported copy of a document {}: {}", copy.target.string(),
               os_error_text(errno));
      unlink_path(copy.temporary.c_str());
    }
  copies.clear();
}

BoundValue TrustImport::document_file_path(Value name, Value backup_file_name, const std::string& new_id,
                                           Value original) {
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

std::size_t TrustImport::name_max() {
  if (name_max_ == 0) {
    const long limit = ::pathconf(temporaries_.c_str(), _PC_NAME_MAX);
    name_max_ = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  }
  return name_max_;
}

}  // namespace brindlemar::backup_import
