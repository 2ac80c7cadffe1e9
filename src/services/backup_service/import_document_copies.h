// The copies of document files an import makes in the backup's own documents folder, under the
// new document ids. Each is made under a temporary name recorded as pending, so a crash while it
// is written leaves it to the next start's clean-up. Before the import commits, every copy takes
// the name its row stores, each named first in a claim record and the folder flushed after, so a
// committed row always finds its file, and a crash before the commit leaves the copies to the
// next start, which removes those no row names (`remove_unclaimed_import_copies`). A rolled-back
// import's copies are removed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/database.h"
#include "platform/files.h"

namespace brindlemar::backup_import {

// A copy of a document file, made under a temporary name that is recorded as pending while it is
// written, then put under its own name ahead of the commit.
struct DocumentCopy {
  std::filesystem::path temporary;
  std::filesystem::path target;  // the path its row stores
  PendingRecord record;
  std::optional<ClaimRecord> claim;  // once it is to take its name
  bool placed = false;               // it has its name
};

// Gives every copy its own name, as the last step before the import commits; an error when one
// cannot take it, and the import is then rolled back. `changed_folders`: folders a failed copy
// made and removed its temporary files in, flushed with the copies' own, so an import that
// answers success leaves no entry there that a power loss could bring back.
std::expected<void, std::string> place_document_copies(std::vector<DocumentCopy>& copies,
                                                       const std::filesystem::path& data_folder,
                                                       const std::set<std::filesystem::path>& changed_folders);

// Once the import's transaction has ended: a rolled-back import's copies are removed; a committed
// one's stay. Their records go either way, and the copies are forgotten.
void settle_document_copies(std::vector<DocumentCopy>& copies, bool committed);

}  // namespace brindlemar::backup_import

namespace brindlemar {

// At start-up, once the database is open: removes the copies an import put in place before a
// commit that never came (those no document row names).
void remove_unclaimed_import_copies(Database& db, const std::filesystem::path& data_folder);

}  // namespace brindlemar
