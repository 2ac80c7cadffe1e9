#include "services/terms_service/filled_terms.h"

#include <sqlite3.h>

#include <optional>

#include "db/statement.h"
#include "encryption/secret_text.h"
#include "services/terms_service/assemble_terms.h"
#include "services/terms_service/placeholder_values.h"
#include "services/terms_service/terms_origin.h"

namespace brindlemar {

std::expected<std::string, std::string> document_raw_terms(sqlite3* conn, std::string_view trust_id) {
  auto stored = read_stored_terms(conn, trust_id);
  // An unknown trust has no stored terms: the assembly's answer speaks for it, as it always has.
  if (!stored && stored.error() != kNoRowsText) return std::unexpected(std::move(stored.error()));
  if (stored && stored->terms && !is_blank_terms(*stored->terms)) return std::move(*stored->terms);
  return assemble_terms(conn, trust_id);
}

std::expected<std::string, std::string> generate_filled_terms(sqlite3* conn, std::string_view trust_id, bool reveal) {
  // One read transaction around all the reads: a single snapshot of the trust's rows, and one
  // file lock rather than one per statement. Inside a caller's transaction that one serves.
  std::optional<Transaction> snapshot;
  if (sqlite3_get_autocommit(conn) != 0)
    if (auto begun = Transaction::begin(conn, "BEGIN"); begun) snapshot.emplace(std::move(*begun));

  // The raw terms come first, so their failure is the one reported.
  auto raw = document_raw_terms(conn, trust_id);
  if (!raw) return std::unexpected(raw.error());
  auto values = build_placeholder_values(conn, trust_id, reveal);
  if (!values) return std::unexpected(values.error());

  // With reveal the values and the filled text hold decrypted personal details: the filler
  // writes the terms at their final size, and the values are wiped before they are freed.
  std::string terms = PlaceholderFiller(*values, UnfilledPlaceholders::Blank).fill(*raw);
  for (auto& [name, value] : *values) wipe_text(value);
  return terms;
}

}  // namespace brindlemar
