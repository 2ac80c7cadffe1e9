// Personal fields on their way in and out of the entity tables. The field lists are the kinds'
// lists (entity_kinds.h, taken from PII_FIELDS). Neither direction ever fails: what cannot be
// encrypted is kept as entered, what cannot be decrypted is returned as stored.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "encryption/field_encryption.h"
#include "services/trust_service/entity_kinds.h"

namespace brindlemar {

// `values` with every string member named by the kind's list encrypted under the loaded key
// (kept as sent when none is loaded). A key without a list, or a value that is not an object,
// comes back unchanged. Works on the value it is given (no deep copy of large payloads).
nlohmann::json encrypt_pii_fields(std::string_view entity_type, nlohmann::json values);

// The record with each personal field of `entity_type`'s list that the record has, holds, and
// that decrypts under the loaded key replaced by its plain text. This works on the record's
// fields directly; the outcome equals a pass through its value tree.
template <class R>
R decrypt_entity_record(std::string_view entity_type, R record) {
  const auto fields = personal_fields(entity_type);
  if (fields.empty()) return record;
  R::fields(record, [&](std::string_view name, auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      if (field && looks_encrypted(*field) && std::find(fields.begin(), fields.end(), name) != fields.end())
        field = decrypt_if_encrypted(*field);
    }
  });
  return record;
}

}  // namespace brindlemar
