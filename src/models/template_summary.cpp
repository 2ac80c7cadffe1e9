/*
 * Writes a template summary as compact JSON through the shared field walk.
 */
#include "models/template_summary.h"

namespace brindlemar {

void to_json_text(std::string& out, const TemplateSummary& summary) { record_fields::write_text(out, summary); }

}  // namespace brindlemar
