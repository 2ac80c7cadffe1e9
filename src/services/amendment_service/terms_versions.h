// A trust's numbered terms versions: reading them and writing one version's text back into the
// trust's stored terms. Nothing here creates version rows.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "models/amendment.h"

struct sqlite3;

namespace brindlemar {

// One version by id ("Query returned no rows" when none has it).
std::expected<TermsVersion, std::string> get_terms_version(sqlite3* conn, std::string_view version_id);

// Highest number first; the first row that cannot be read (a NULL `created_at` included) fails
// the whole list.
std::expected<std::vector<TermsVersion>, std::string> list_terms_versions(sqlite3* conn, std::string_view trust_id);

// Command bodies; the two reads answer the versions' text forms.
std::expected<std::string, std::string> get_terms_versions(Database& db, std::string trust_id);
std::expected<std::string, std::string> get_version_detail(Database& db, std::string version_id);

// Stores the version's text as the trust's terms and answers it. A version of another trust is
// "Query returned no rows", as an unknown version is; neither writes anything. The trust's
// `updated_at` is left as it was and the terms are not regenerated.
std::expected<std::string, std::string> revert_to_version(Database& db, std::string trust_id, std::string version_id);

}  // namespace brindlemar
