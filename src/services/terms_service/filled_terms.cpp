#include "services/terms_service/filled_terms.h"

#include <sqlite3.h>

#include <optional>
#include <vector>

#include "db/statement.h"
#include "encryption/secret_text.h"
#include "services/terms_service/assemble_terms.h"
#include "services/terms_service/placeholder_values.h"

namespace brindlemar {

std::expected<std::string, std::string> generate_filled_terms(sqlite3* conn, std::string_view trust_id, bool reveal) {
  // One read transaction around all the reads: a single snapshot of the trust's rows, and one
  // file lock rather than one per statement. Inside a caller's transaction that one serves.
  std::optional<Transaction> snapshot;
  if (sqlite3_get_autocommit(conn) != 0)
    if (auto begun = Transaction::begin(conn, "BEGIN"); begun) snapshot.emplace(std::move(*begun));

  // The assembly runs first, so its failure is the one reported.
  auto parts = assemble_terms_parts(conn, trust_id);
  if (!parts) return std::unexpected(parts.error());
  auto values = build_placeholder_values(conn, trust_id, reveal);
  if (!values) return std::unexpected(values.error());

  // Each part is filled on its own: the separator holds no brace, so no placeholder spans two.
  // With reveal the values and the filled parts hold decrypted personal details: the terms are
  // written at their final size and every other copy is wiped before it is freed.
  const PlaceholderFiller filler(*values, UnfilledPlaceholders::Blank);
  std::vector<std::string> filled;
  filled.reserve(parts->size());
  std::size_t size = 0;
  for (const std::string& part : *parts) {
    filled.push_back(filler.fill(part));
    size += filled.back().size() + 2;
  }
  std::string terms;
  terms.reserve(size);
  for (std::string& part : filled) {
    terms += part;
    terms += "\n\n";
    wipe_text(part);
  }
  for (auto& [name, value] : *values) wipe_text(value);
  return terms;
}

}  // namespace brindlemar
