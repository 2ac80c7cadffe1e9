/*
 * Builds one party per entity kind and fills the columns personal_fields lists for it with text
 * made from the kind and column alone, so a test can work out the expected value again through
 * personal_value.
 */
#include "support/personal_data.h"

#include "encryption/pii_fields.h"
#include "services/trust_service/entity_kinds.h"

namespace brindlemar::testing {

std::string personal_value(std::string_view kind, std::string_view column) {
  return "PII<" + std::string(kind) + "." + std::string(column) + ">";
}

std::vector<PartyData> parties_with_personal_values() {
  std::vector<PartyData> parties;
  for (const EntityKind& kind : entity_kinds()) {
    nlohmann::json data = nlohmann::json::object();
    for (std::string_view column : personal_fields(kind.key))
      data[std::string(column)] = personal_value(kind.key, column);
    // These are set after the loop, so a member here would replace the personal value of a column
    // with the same name.
    if (kind.key == "asset") data["type"] = "real_estate";
    if (kind.key == "document") data["type"] = "will";
    if (kind.key == "trustee") data["powers"] = "all powers";
    if (kind.key == "beneficiary") data["percentage"] = 50.0;
    parties.push_back({std::string(kind.key), "Party " + std::string(kind.key), std::move(data)});
  }
  return parties;
}

}  // namespace brindlemar::testing
