#include "services/terms_service/filled_terms.h"

#include <sqlite3.h>

#include <optional>

#include "db/statement.h"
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
  const PlaceholderFiller filler(*values, UnfilledPlaceholders::Blank);
  std::string terms;
  for (const std::string& part : *parts) {
    terms += filler.fill(part);
    terms += "\n\n";
  }
  return terms;
}

}  // namespace brindlemar
