// Reading every personal value of one table of PII_FIELDS, for the passes that rewrite them
// (the one-time encryption and the re-encryption under a new key). A table is read whole before
// anything is written to it.
#pragma once

#include <cstdint>
#include <functional>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "encryption/pii_fields.h"

struct sqlite3;

namespace brindlemar {

struct PiiRow {
  std::string id;
  std::vector<std::optional<std::string>> values;  // absent: NULL, or not readable as text
  bool all_readable = true;                        // false when a value is a BLOB or not UTF-8
};

// A row without a text id cannot be addressed and is left out. A failing step fails the read,
// so no pass ever goes on over rows it has not seen.
std::expected<std::vector<PiiRow>, std::string> read_pii_rows(sqlite3* conn, const PiiTable& table);

// Wipes every value of the rows: a pass that read them in the clear calls it before they are freed.
void wipe_pii_rows(std::vector<PiiRow>& rows);

// "UPDATE <table> SET <col> = ?, ... WHERE id = ?" for the columns whose bit (in PII_FIELDS
// order) is set in `columns`; names come from the constant table only.
std::string pii_update_sql(const PiiTable& table, std::uint32_t columns);

// The stored text of a trust's tax identifier (the text "tax_id" of its settings object) is
// handed to `rewrite`, which answers the text to store instead, nothing to keep the row byte for
// byte, or an error that ends the pass. Settings that are no object, or hold no text "tax_id",
// are never looked at. A rewritten object is stored compactly, keys in order. Answers the number
// of trusts rewritten.
using TaxIdRewrite = std::function<std::expected<std::optional<std::string>, std::string>(const std::string&)>;
std::expected<std::size_t, std::string> rewrite_trust_tax_ids(sqlite3* conn, const TaxIdRewrite& rewrite);

// The one writer of a trust's `trust_settings` text.
std::expected<void, std::string> store_trust_settings(sqlite3* conn, std::string_view trust_id,
                                                      std::string_view settings_text);

}  // namespace brindlemar
