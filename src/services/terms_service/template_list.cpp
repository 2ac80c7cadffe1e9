#include "services/terms_service/template_list.h"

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
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  auto stmt = Statement::prepare(guard->conn(), kTemplatesSql);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<TemplateSummary> templates;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row == StepResult::Done) return templates;
    auto summary = read_template(*stmt);
    if (!summary) return std::unexpected(summary.error());
    templates.push_back(std::move(*summary));
  }
}

}  // namespace brindlemar
