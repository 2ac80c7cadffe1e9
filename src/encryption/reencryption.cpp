#include "encryption/reencryption.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "encryption/pii_rows.h"
#include "encryption/secret_text.h"

namespace brindlemar {

namespace {

constexpr const char* kReencryptFailedText = "Could not re-encrypt personal data; nothing was changed";
// The two keys of one pass, each set up once, and the count of values the old key did not open.
struct Rewrap {
  std::optional<FieldCipher> old_key;  // none: nothing opens
  FieldCipher new_key;
  std::size_t unopened = 0;
};

// The value under the new key; absent when it is not ours to rewrite (plain, empty, or not
// decrypting under the old key, which is counted); an error when it decrypts but cannot be sealed again.
std::expected<std::optional<std::string>, std::string> rewrap(std::string_view stored, Rewrap& keys) {
  if (!looks_encrypted(stored)) return std::nullopt;
  auto plain = keys.old_key ? keys.old_key->open(stored) : std::nullopt;
  if (!plain) {
    ++keys.unopened;
    return std::nullopt;
  }
  auto sealed = keys.new_key.seal(*plain);
  wipe_text(*plain);
  if (!sealed) return std::unexpected(std::string(kReencryptFailedText));
  return sealed;
}

std::expected<void, std::string> reencrypt_table(sqlite3* conn, const PiiTable& table, Rewrap& keys,
                                                 ReencryptionCount& count) {
  auto rows = read_pii_rows(conn, table);
  if (!rows) return std::unexpected(rows.error());
  // One prepared statement per set of changed columns, reused across the pass's rows.
  std::map<std::uint32_t, Statement> updates;
  std::vector<std::string> values;
  for (const PiiRow& row : *rows) {
    std::uint32_t changed = 0;
    values.clear();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (!row.values[i]) continue;
      auto sealed = rewrap(*row.values[i], keys);
      if (!sealed) return std::unexpected(sealed.error());
      if (!*sealed) continue;
      changed |= 1u << i;
      values.push_back(std::move(**sealed));
    }
    if (changed == 0) continue;

    auto found = updates.find(changed);
    if (found == updates.end()) {
      auto stmt = Statement::prepare(conn, pii_update_sql(table, changed));
      if (!stmt) return std::unexpected(stmt.error());
      found = updates.emplace(changed, std::move(*stmt)).first;
    }
    Statement& stmt = found->second;
    int index = 1;
    for (const std::string& value : values)
      if (auto r = stmt.bind_text(index++, value); !r) return std::unexpected(r.error());
    if (auto r = stmt.bind_text(index, row.id); !r) return std::unexpected(r.error());
    auto done = stmt.execute();
    (void)stmt.reset();
    if (!done) return std::unexpected(done.error());
    count.values += values.size();
    ++count.rows;
  }
  return {};
}

std::expected<void, std::string> reencrypt_trust_tax_ids(sqlite3* conn, Rewrap& keys, ReencryptionCount& count) {
  auto rewritten = rewrite_trust_tax_ids(conn, [&](const std::string& stored) { return rewrap(stored, keys); });
  if (!rewritten) return std::unexpected(rewritten.error());
  count.values += *rewritten;
  count.rows += *rewritten;
  return {};
}

}  // namespace

std::expected<ReencryptionCount, std::string> reencrypt_pii_fields(sqlite3* conn, const DataKey* old_key,
                                                                   const DataKey& new_key) {
  ReencryptionCount count;
  Rewrap keys{old_key != nullptr ? std::optional(FieldCipher::from_key(*old_key)) : std::nullopt,
              FieldCipher::from_key(new_key)};
  for (const PiiTable& table : PII_FIELDS)
    if (auto r = reencrypt_table(conn, table, keys, count); !r) return std::unexpected(r.error());
  if (auto r = reencrypt_trust_tax_ids(conn, keys, count); !r) return std::unexpected(r.error());
  count.unopened = keys.unopened;
  return count;
}

}  // namespace brindlemar
