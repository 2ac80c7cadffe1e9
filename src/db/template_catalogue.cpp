#include "db/template_catalogue.h"

namespace brindlemar {

void seed_templates(sqlite3*) {}

}  // namespace brindlemar
