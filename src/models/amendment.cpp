/*
 * Each function forwards to the shared record_fields writers: the text form goes to the caller's
 * string, the tree form is returned. The overloads here decide which forms a record has.
 */
#include "models/amendment.h"

namespace brindlemar {

void to_json_text(std::string& out, const Amendment& amendment) { record_fields::write_text(out, amendment); }
nlohmann::json to_json_value(const Amendment& amendment) { return record_fields::write_tree(amendment); }
nlohmann::json to_json_value(const AmendmentClause& clause) { return record_fields::write_tree(clause); }
nlohmann::json to_json_value(const AmendmentSignature& signature) { return record_fields::write_tree(signature); }
void to_json_text(std::string& out, const TermsVersion& version) { record_fields::write_text(out, version); }

}  // namespace brindlemar
