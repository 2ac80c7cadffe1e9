// The files of the documents a full backup holds, and their copies in the "documents" folder
// beside the backup file. A file already in the folder is never replaced, and the copies one
// export made are taken back when its backup fails. Each copy is claimed by the new backup file
// before it takes its name (ClaimRecord), so an export ended before its backup is in place leaves
// its copies to the next start, which removes them.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "services/backup_service/backup_tables.h"
#include "services/backup_service/rows_by_trust.h"

namespace brindlemar::backup_export {

// A document file to copy: the document's id, its stored path and its name.
struct DocumentFile {
  std::string id;
  std::string source;
  std::string name;
};

// The documents' file names in the documents folder, by document id, where they differ from
// the name's own last component.
using BackupFileNames = std::unordered_map<std::string, std::string>;

// The files of the listed trusts' documents, in trust order and then the engine's; every row of
// the documents table is checked on the way.
std::expected<std::vector<DocumentFile>, std::string> read_document_files(RowsByTrust& rows, const BackupTable& table,
                                                                          std::size_t trusts);

// A document the backup holds without its file: its name and why.
struct LeftOutDocument {
  std::string name;
  std::string cause;
};

// The copies one export made, so an export that fails after them can take them back, their
// claims, which go once the export has ended, and the documents whose files it could not carry.
struct DocumentCopies {
  BackupFileNames renamed;
  std::vector<LeftOutDocument> left_out;
  std::vector<std::filesystem::path> made;
  std::vector<ClaimRecord> claims;
  bool made_folder = false;

  void remove(const std::filesystem::path& folder) const;
};

// Copies each listed document's file into the documents folder under its name's last component
// ("document" when the name has none), cut to what the folder can hold. A file already there is
// never replaced: one with the same bytes serves as the copy, one with other bytes (or anything
// that is not a regular file) leaves the name to it, and the copy takes the first free numbered
// name; any name other than the name's own is answered for that document. Only a regular file
// the user chose is copied: a document whose stored path is not absolute (only a file's name),
// names nothing, a folder, a pipe, a symbolic link (which may have been changed since it was
// chosen) or one of this program's own data files is left out and listed with its cause. A file that is there and
// cannot be copied fails the backup, whose copies are then removed.
// `backup` is the new backup file in the making, whose claim each copy carries.
std::expected<DocumentCopies, std::string> copy_document_files(const std::vector<DocumentFile>& files,
                                                               const std::filesystem::path& folder,
                                                               const WriteGuards& guards,
                                                               const FileReplacement& backup);

}  // namespace brindlemar::backup_export
