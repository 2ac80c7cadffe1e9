/*
 * Gives both lock records their JSON text form by handing them to record_fields::write_text.
 */
#include "models/lock_state.h"

namespace brindlemar {

void to_json_text(std::string& out, const LockState& state) { record_fields::write_text(out, state); }
void to_json_text(std::string& out, const UnlockResult& result) { record_fields::write_text(out, result); }

}  // namespace brindlemar
