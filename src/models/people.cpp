/*
 * Gives the six party records their two output forms. to_json_text passes the caller's string and
 * the record to record_fields::write_text; to_json_value returns what record_fields::write_tree
 * builds. No field is named here: each record lists its own in its static fields function, so a
 * new field needs no change in these functions.
 */
#include "models/people.h"

namespace brindlemar {

void to_json_text(std::string& out, const Trustee& trustee) { record_fields::write_text(out, trustee); }
void to_json_text(std::string& out, const Representative& representative) {
  record_fields::write_text(out, representative);
}
void to_json_text(std::string& out, const Beneficiary& beneficiary) { record_fields::write_text(out, beneficiary); }
void to_json_text(std::string& out, const TrustProtector& protector) { record_fields::write_text(out, protector); }
void to_json_text(std::string& out, const Grantor& grantor) { record_fields::write_text(out, grantor); }
void to_json_text(std::string& out, const GrantorVersion& version) { record_fields::write_text(out, version); }

// Each call returns a tree of its own, where the text overloads write into the caller's string.
nlohmann::json to_json_value(const Trustee& trustee) { return record_fields::write_tree(trustee); }
nlohmann::json to_json_value(const Representative& representative) { return record_fields::write_tree(representative); }
nlohmann::json to_json_value(const Beneficiary& beneficiary) { return record_fields::write_tree(beneficiary); }
nlohmann::json to_json_value(const TrustProtector& protector) { return record_fields::write_tree(protector); }
nlohmann::json to_json_value(const Grantor& grantor) { return record_fields::write_tree(grantor); }
nlohmann::json to_json_value(const GrantorVersion& version) { return record_fields::write_tree(version); }

}  // namespace brindlemar
