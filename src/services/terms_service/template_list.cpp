#include "services/terms_service/template_list.h"

#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar {

namespace {

// No ORDER BY: the page builds default configurations from the rows in their stored order.
constexpr std::string_view kTemplatesSql =
    "SELECT id, name, description, type, default_terms, required_fields, is_premium, category FROM templates";

// The columns in statement order, so the first unreadable one is the one reported.
std::expected<TemplateSummary, std::string> read_template(const Statement& stmt) {
  TemplateSummary summary;
  std::string* texts[] = {&summary.id,   &summary.name,          &summary.description,
                          &summary.type, &summary.default_terms, &summary.required_fields};
  for (int i = 0; i < 6; ++i) {
    auto text = stmt.text(i);
    if (!text) return std::unexpected(std::move(text.error()));
    *texts[i] = std::move(*text);
  }
  auto premium = stmt.boolean(6);
  if (!premium) return std::unexpected(std::move(premium.error()));
  summary.is_premium = *premium;
  auto category = stmt.optional_text(7);
  if (!category) return std::unexpected(std::move(category.error()));
  summary.category = std::move(*category);
  return summary;
}

}  // namespace

std::expected<std::vector<TemplateSummary>, std::string> get_templates(Database& db) {
  return db.read([](sqlite3* conn) { return read_rows(conn, kTemplatesSql, {}, RowRule::Fail, read_template); });
}

}  // namespace brindlemar
