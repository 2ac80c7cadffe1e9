#include "services/trust_service/personal_fields.h"

#include <nlohmann/json.hpp>

namespace brindlemar {

nlohmann::json encrypt_pii_fields(std::string_view entity_type, nlohmann::json values) {
  if (!values.is_object()) return values;
  for (std::string_view field : personal_fields(entity_type)) {
    const auto it = values.find(field);
    if (it == values.end() || !it->is_string()) continue;
    *it = encrypt_or_keep(it->get_ref<const std::string&>());
  }
  return values;
}

}  // namespace brindlemar
