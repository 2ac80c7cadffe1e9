// Personal fields on their way in and out of the entity tables. The field lists are the kinds'
// lists (entity_kinds.h, taken from PII_FIELDS). A write with a passphrase stored and no key
// loaded is refused; what cannot be decrypted is returned as stored.
#pragma once

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "encryption/field_encryption.h"
#include "services/trust_service/entity_kinds.h"

struct sqlite3;

namespace brindlemar {

// `values` with every string member named by the kind's list encrypted under the loaded key
// (kept as sent while no passphrase exists; refused when one exists and no key is loaded: see
// `seal_personal_value`). A key without a list, or a value that is not an object, comes back
// unchanged. Works on the value it is given (no deep copy of large payloads). The caller holds
// the database lock.
std::expected<nlohmann::json, std::string> encrypt_pii_fields(sqlite3* conn, std::string_view entity_type,
                                                              nlohmann::json values);

// The record with each personal field of `entity_type`'s list that the record has, holds, and
// that decrypts under the loaded key replaced by its plain text. This works on the record's
// fields directly; the outcome equals a pass through its value tree.
template <class R>
R decrypt_entity_record(std::string_view entity_type, R record) {
  const auto fields = personal_fields(entity_type);
  if (fields.empty()) return record;
  // One cipher for the record's fields, set up at the first encrypted one.
  std::optional<FieldCipher> cipher;
  bool no_key = false;
  R::fields(record, [&](std::string_view name, auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      if (no_key || !field || !looks_encrypted(*field) || std::find(fields.begin(), fields.end(), name) == fields.end())
        return;
      if (!cipher) cipher = FieldCipher::loaded();
      if (!cipher) {
        no_key = true;
        return;
      }
      if (auto plain = cipher->open(*field)) field = std::move(*plain);
    }
  });
  return record;
}

}  // namespace brindlemar
