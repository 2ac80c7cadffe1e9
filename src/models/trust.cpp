/*
 * Gives a trust its compact text and value tree, and the entity listing its text, by walking
 * declared fields.
 */
#include "models/trust.h"

namespace brindlemar {

void to_json_text(std::string& out, const Trust& trust) { record_fields::write_text(out, trust); }
nlohmann::json to_json_value(const Trust& trust) { return record_fields::write_tree(trust); }
void to_json_text(std::string& out, const TrustEntities& entities) { record_fields::write_text(out, entities); }

}  // namespace brindlemar
