// The file name a backup gives a document's file: the last component of the document's name,
// so no copy can land outside the backup's documents folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brindlemar {

// The name's last component, with both "/" and "\" as separators and a drive prefix ("C:")
// dropped. Absent when nothing usable is left: "", ".", "..", or a name holding a NUL byte.
std::optional<std::string> document_file_name(std::string_view name);

// The "documents" folder beside a backup file, as an absolute path (a relative backup path is
// taken from the working folder) below the backup's folder with its links and dot parts resolved.
std::filesystem::path backup_documents_folder(const std::filesystem::path& backup_path);

}  // namespace brindlemar
