// The amendment service's four tables as its statements name them. Each column list follows the
// field order of the record that mirrors the table (models/amendment.h), so a row of a SELECT
// built from it reads with read_record_row (db/record_rows.h) and an INSERT built from it binds in
// field order.
#pragma once

#include <string_view>

namespace brindlemar {

inline constexpr std::string_view kAmendmentColumns =
    "id, trust_id, name, description, effective_date, status, created_at, updated_at";
inline constexpr std::string_view kAmendmentClauseColumns =
    "id, amendment_id, clause_id, action, original_text, new_text, is_included_in_terms, created_at";
inline constexpr std::string_view kAmendmentSignatureColumns =
    "id, amendment_id, signer_name, signer_type, signed_date, notes, created_at";
inline constexpr std::string_view kTermsVersionColumns =
    "id, trust_id, version_number, terms_text, generated_from_amendment_id, created_at";

}  // namespace brindlemar
