// The copies of document files an import makes in the backup's own documents folder, under the
// new document ids. Each is made under a temporary name recorded as pending, so a crash before
// the import commits leaves it to the next start's clean-up; once the import's transaction has
// ended, a committed import's copies take the names their rows store and a rolled-back one's
// are removed.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/files.h"

namespace brindlemar::backup_import {

// A copy of a document file, made under a temporary name that is recorded as pending until the
// import commits, so a crash before then leaves it to the next start's clean-up. Once the rows
// are committed it takes its own name; a rolled-back import removes it.
struct DocumentCopy {
  std::filesystem::path temporary;
  std::filesystem::path target;  // the path its row stores
  PendingRecord record;
};

// Names or removes every copy, as the import `committed` or not, and forgets them; a copy that
// cannot take its name is logged and removed.
void settle_document_copies(std::vector<DocumentCopy>& copies, bool committed);

}  // namespace brindlemar::backup_import
