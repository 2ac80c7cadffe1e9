/*
 * Forwards an asset to the shared record_fields writers, as text or tree.
 */
#include "models/asset.h"

namespace brindlemar {

void to_json_text(std::string& out, const Asset& asset) { record_fields::write_text(out, asset); }
nlohmann::json to_json_value(const Asset& asset) { return record_fields::write_tree(asset); }

}  // namespace brindlemar
