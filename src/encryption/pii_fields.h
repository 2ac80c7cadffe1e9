// The one table of personal fields that are stored encrypted: per table, its entity type key
// (none for `grantor_versions`, which holds copies of grantor values) and its columns in the
// order that reads and writes over them use. Everything that encrypts, decrypts, re-encrypts or
// migrates personal values walks this table; nothing keeps its own copy.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace brindlemar {

struct PiiTable {
  std::string_view table;
  std::string_view entity_type;  // empty for grantor_versions
  std::span<const std::string_view> columns;

  bool has_column(std::string_view column) const {
    for (std::string_view c : columns)
      if (c == column) return true;
    return false;
  }
};

namespace pii_detail {
inline constexpr std::string_view kBeneficiary[] = {"date_of_birth", "address", "city", "state", "zip", "email", "phone"};
inline constexpr std::string_view kTrustee[] = {"date_of_birth", "address", "city", "state", "zip", "email", "phone",
                                                "compensation"};
inline constexpr std::string_view kGrantor[] = {"address", "city", "state", "zip", "email", "phone"};
inline constexpr std::string_view kRepresentative[] = {"phone", "email", "address", "city", "state", "zip", "authority"};
inline constexpr std::string_view kTrustProtector[] = {"phone", "email", "address", "city", "state", "zip"};
inline constexpr std::string_view kAsset[] = {"account_number", "address", "city", "state", "zip"};
}  // namespace pii_detail

inline constexpr std::array<PiiTable, 7> PII_FIELDS{{
    {"beneficiaries", "beneficiary", pii_detail::kBeneficiary},
    {"trustees", "trustee", pii_detail::kTrustee},
    {"grantors", "grantor", pii_detail::kGrantor},
    {"grantor_versions", "", pii_detail::kGrantor},
    {"representatives", "representative", pii_detail::kRepresentative},
    {"trust_protectors", "trust_protector", pii_detail::kTrustProtector},
    {"assets", "asset", pii_detail::kAsset},
}};

// The entry of an entity type key ("beneficiary", ...); null for types without personal fields
// (document, meeting_minute) and unknown keys.
constexpr const PiiTable* pii_fields_for_entity_type(std::string_view entity_type) {
  if (entity_type.empty()) return nullptr;
  for (const PiiTable& t : PII_FIELDS)
    if (t.entity_type == entity_type) return &t;
  return nullptr;
}

// The entry of a table name ("grantor_versions", ...); null for tables without personal fields.
constexpr const PiiTable* pii_fields_for_table(std::string_view table) {
  for (const PiiTable& t : PII_FIELDS)
    if (t.table == table) return &t;
  return nullptr;
}

}  // namespace brindlemar
