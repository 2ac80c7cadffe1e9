// A trust with every kind of party, each personal column holding a value of its own, for the
// tests of passphrase change and recovery: the `create_entity` data per kind and the value
// expected in each personal column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brindlemar::testing {

struct PartyData {
  std::string kind;  // entity type key
  std::string name;
  nlohmann::json data;
};

// "PII<kind.column>", distinctive enough to find in the file's bytes.
std::string personal_value(std::string_view kind, std::string_view column);
inline constexpr const char* kPersonalTaxId = "PII<tax_id>";

// All eight kinds; the six with personal fields carry a value in each of them, plus some
// non-personal members.
std::vector<PartyData> parties_with_personal_values();

}  // namespace brindlemar::testing
