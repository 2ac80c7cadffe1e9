// The pieces of certificate data the two certificates share: the trustee power sentences, the
// masked tax identifier (personal_masks.h), the party rows of the text certificate with their role filters and line
// formats. Pure functions apart from the row readers, which step a statement the caller has
// prepared and bound.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/statement.h"
#include "services/trust_service/personal_masks.h"  // mask_tax_id

namespace brindlemar {

inline constexpr std::string_view kCertificateTrusteesSql =
    "SELECT name, address, city, state, zip, powers, role FROM trustees WHERE trust_id = ?";
inline constexpr std::string_view kCertificateGrantorsSql =
    "SELECT name, address, city, state, zip FROM grantors WHERE trust_id = ?";

// A NULL column other than the name is read as the empty text.
struct CertificateTrusteeRow {
  std::string name, address, city, state, zip, powers, role;
};
struct CertificateGrantorRow {
  std::string name, address, city, state, zip;
};

using TrusteeRef = std::reference_wrapper<const CertificateTrusteeRow>;

// Each catalogue key by its sentence; any other key (compared exactly) as it is.
std::vector<std::string> power_texts(const std::vector<std::string>& keys);

// Every readable row of the bound statement, in database order: a row whose name is not text or
// whose other columns are neither text nor NULL is skipped, and a stepping failure ends the list.
std::vector<CertificateTrusteeRow> read_certificate_trustee_rows(Statement& stmt);
std::vector<CertificateGrantorRow> read_certificate_grantor_rows(Statement& stmt);

// Role exactly "primary" or "co_trustee"; role exactly "successor".
std::vector<TrusteeRef> filter_acting_trustees(const std::vector<CertificateTrusteeRow>& rows);
std::vector<TrusteeRef> filter_successor_trustees(const std::vector<CertificateTrusteeRow>& rows);

// "{name} - {city}, {state}, {zip} {address}", or "{name} - Address on file" without an address.
std::vector<std::string> format_trustee_lines(const std::vector<TrusteeRef>& rows);
// "{name}, {city}, {state}, {zip} {address}", or the name alone without an address.
std::vector<std::string> format_grantor_lines(const std::vector<CertificateGrantorRow>& rows);
// "{name} - {city}, {state}, {zip} {address}", empty values included.
std::vector<std::string> format_party_address_lines(const std::vector<TrusteeRef>& rows);

}  // namespace brindlemar
