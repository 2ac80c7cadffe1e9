/*
 * Forwards each of these records to the shared text writer; no value-tree form is defined for them
 * here.
 */
#include "models/document.h"

namespace brindlemar {

void to_json_text(std::string& out, const Document& document) { record_fields::write_text(out, document); }
void to_json_text(std::string& out, const MeetingMinute& minute) { record_fields::write_text(out, minute); }
void to_json_text(std::string& out, const AuditLog& entry) { record_fields::write_text(out, entry); }

}  // namespace brindlemar
