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

std::filesystem::path backup_documents_folder(const std::string& backup_path) {
  // Absolute, as the import stores paths in this folder: a relative one would name another
  // file from every other working folder.
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(backup_path, ec);
  if (ec) file = std::filesystem::path(".") / backup_path;
  return file.parent_path() / "documents";
}

}  // namespace brindlemar
