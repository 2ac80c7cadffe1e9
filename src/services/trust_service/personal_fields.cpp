/*
 * Replaces the personal fields of a JSON object with their sealed form before a write, leaving the
 * decision on each value to seal_personal_value.
 */
#include "services/trust_service/personal_fields.h"

#include <nlohmann/json.hpp>

#include "encryption/lock_settings.h"

namespace brindlemar {

std::expected<nlohmann::json, std::string> encrypt_pii_fields(sqlite3* conn, std::string_view entity_type,
                                                              nlohmann::json values) {
  if (!values.is_object()) return values;
  // Read once, and only when a value may have to be kept as typed.
  std::optional<bool> passphrase;
  for (std::string_view field : personal_fields(entity_type)) {
    const auto it = values.find(field);
    // Missing members, nulls and numbers are passed over.
    if (it == values.end() || !it->is_string()) continue;
    // With a key loaded the lookup is skipped and `true` is passed on below.
    if (!passphrase && !has_encryption_key()) passphrase = lock_settings::passphrase_stored(conn);
    auto sealed = seal_personal_value(it->get_ref<const std::string&>(), passphrase.value_or(true));
    if (!sealed) return std::unexpected(sealed.error());
    *it = std::move(*sealed);
  }
  return values;
}

}  // namespace brindlemar
