// The clause-template catalogue as the clause editor reads it: every row of `templates` in the
// table's stored order (the built-in catalogue in seed order, rows added by later versions,
// then promoted amendment clauses). Takes the database lock for its whole run.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "db/database.h"
#include "models/template_summary.h"

namespace brindlemar {

// A row whose description, wording or required fields is NULL, or whose premium flag is no
// integer, fails the whole list with the database error.
std::expected<std::vector<TemplateSummary>, std::string> get_templates(Database& db);

}  // namespace brindlemar
