// Case "json": a list of 1,000 records the size of a clause-template row, written through our
// text-form writer straight into a buffer, against building the same nlohmann tree and calling
// dump(). Both sides produce the complete reply text.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "models/record_fields.h"

namespace brindlemar::bench {
namespace {

// Eight text fields, like a row of the template catalogue.
struct TemplateRow {
  std::string id;
  std::string name;
  std::string description;
  std::string type;
  std::string default_terms;
  std::string required_fields;
  std::string trust_type;
  std::optional<std::string> category;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("name", self.name);
    v("description", self.description);
    v("type", self.type);
    v("default_terms", self.default_terms);
    v("required_fields", self.required_fields);
    v("trust_type", self.trust_type);
    v("category", self.category);
  }
};

void to_json_text(std::string& out, const TemplateRow& row) { record_fields::write_text(out, row); }

std::vector<TemplateRow> sample_rows() {
  std::vector<TemplateRow> rows;
  rows.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    rows.push_back({
        .id = "grantor_identification_" + std::to_string(i),
        .name = "Grantor Identification",
        .description = "Identifies the grantor with full details",
        .type = "living",
        .default_terms =
            "The Grantor, {{GRANTOR_NAME}}, whose address is {{GRANTOR_ADDRESS}}, {{GRANTOR_CITY}}, "
            "{{GRANTOR_STATE}} {{GRANTOR_ZIP}}, hereby declares that the Grantor has transferred, and hereby "
            "transfers, to the Trustee the property described in Schedule A to be held in trust (the \"Trust\") "
            "for the purposes set forth herein.",
        .required_fields = "grantor_name,grantor_address,grantor_city,grantor_state,grantor_zip",
        .trust_type = "all",
        .category = "core",
    });
  }
  return rows;
}

Result run_json() {
  const std::string method =
      "ours = our text-form writer into a reply buffer; baseline = the same nlohmann tree built and dump()ed; "
      "both write the complete reply text of 1,000 template rows";
  const auto rows = sample_rows();
  // Both sides must write the same content (member order aside): each run's text is compared with
  // the first one, which is compared with the tree once.
  std::string ours_reference;
  brindlemar::to_json_text(ours_reference, rows);
  nlohmann::json reference_tree = nlohmann::json::array();
  for (const auto& row : rows) reference_tree.push_back(record_fields::write_tree(row));
  if (nlohmann::json::parse(ours_reference) != reference_tree) return failed(method, "the two writers disagree");
  const std::string baseline_reference = reference_tree.dump();

  std::string ours_text, baseline_text;
  Side ours{
      .work =
          [&] {
            ours_text.clear();
            ours_text.shrink_to_fit();
            ours_text.reserve(128);  // as a reply buffer starts
            brindlemar::to_json_text(ours_text, rows);
          },
      .check = [&] { return expect(ours_text == ours_reference, "our writer's text changed between runs"); },
  };
  Side baseline{
      .work =
          [&] {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& row : rows) list.push_back(record_fields::write_tree(row));
            baseline_text = list.dump();
          },
      .check = [&] { return expect(baseline_text == baseline_reference, "the baseline's text changed between runs"); },
  };
  return measure({.text = method, .limit = 0.2, .warmups = 3, .pairs = 31}, ours, baseline);
}

const Register kJson{"json", run_json};

}  // namespace
}  // namespace brindlemar::bench
