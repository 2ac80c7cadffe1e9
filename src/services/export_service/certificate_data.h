// The pieces of certificate data the two certificates share: the trustee power sentences, the
// masked tax identifier (personal_masks.h), the role filters and line formats of the text
// certificate's party rows (read by trust_parties.h). Pure functions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "encryption/personal_masks.h"  // mask_tax_id
#include "services/terms_service/trust_parties.h"

namespace brindlemar {

using TrusteeRef = std::reference_wrapper<const TrusteeRow>;

// Each catalogue key by its sentence; any other key (compared exactly) as it is.
std::vector<std::string> power_texts(const std::vector<std::string>& keys);

// Role exactly "primary" or "co_trustee"; role exactly "successor".
std::vector<TrusteeRef> filter_acting_trustees(const std::vector<TrusteeRow>& rows);
std::vector<TrusteeRef> filter_successor_trustees(const std::vector<TrusteeRow>& rows);

// "{name} - {city}, {state}, {zip} {address}", or "{name} - Address on file" without an address.
std::vector<std::string> format_trustee_lines(const std::vector<TrusteeRef>& rows);
// "{name}, {city}, {state}, {zip} {address}", or the name alone without an address.
std::vector<std::string> format_grantor_lines(const std::vector<GrantorRow>& rows);
// "{name} - {city}, {state}, {zip} {address}", empty values included.
std::vector<std::string> format_party_address_lines(const std::vector<TrusteeRef>& rows);

}  // namespace brindlemar
