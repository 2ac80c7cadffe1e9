// Reading every personal value of one table of PII_FIELDS, for the passes that rewrite them
// (the one-time encryption and the re-encryption under a new key). A table is read whole before
// anything is written to it.
#pragma once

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

}  // namespace brindlemar
