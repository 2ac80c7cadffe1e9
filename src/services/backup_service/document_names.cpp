#include "services/backup_service/document_names.h"

namespace brindlemar {

std::optional<std::string> document_file_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name.remove_prefix(2);
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::filesystem::path backup_documents_folder(const std::filesystem::path& backup_path) {
  // Absolute, as the import stores paths in this folder: a relative one would name another
  // file from every other working folder. The backup's folder in its one resolved form (no "."
  // or ".." parts, no links), which the records of the copies made here go by, so a crash in the
  // middle leaves them to the next start's clean-up whichever way the path was written.
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(backup_path, ec);
  if (ec) file = std::filesystem::path(".") / backup_path;
  std::filesystem::path folder = std::filesystem::weakly_canonical(file.parent_path(), ec);
  if (ec) folder = file.parent_path().lexically_normal();
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  return folder / "documents";
}

}  // namespace brindlemar
