// The one table of personal fields that are stored encrypted: per table, its entity type key
// (none for `grantor_versions`, which holds copies of grantor values) and its columns in the
// order that reads and writes over them use. Everything that encrypts, decrypts, re-encrypts or
// migrates personal values walks this table; nothing keeps its own copy.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "models/entity_tables.h"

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
// Derived from the tables' one description (models/entity_tables.h).
inline constexpr auto kBeneficiary = entity_tables::personal_columns<entity_tables::kBeneficiaries>();
inline constexpr auto kTrustee = entity_tables::personal_columns<entity_tables::kTrustees>();
inline constexpr auto kGrantor = entity_tables::personal_columns<entity_tables::kGrantors>();
inline constexpr auto kRepresentative = entity_tables::personal_columns<entity_tables::kRepresentatives>();
inline constexpr auto kTrustProtector = entity_tables::personal_columns<entity_tables::kTrustProtectors>();
inline constexpr auto kAsset = entity_tables::personal_columns<entity_tables::kAssets>();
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
