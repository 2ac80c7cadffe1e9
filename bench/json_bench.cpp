// Case "json": a list of 1,000 records the size of a clause-template row, written through our
// text-form writer straight into a buffer, against building the same nlohmann tree and calling
// dump(). Both sides produce the complete reply text.
#include <algorithm>
#include <cstdio>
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

Timing run_json() {
  const auto rows = sample_rows();
  std::size_t sink = 0;

  const auto write_ours = [&] {
    std::string out;
    out.reserve(128);  // as a reply buffer starts
    brindlemar::to_json_text(out, rows);
    sink += out.size();
  };
  const auto write_baseline = [&] {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& row : rows) list.push_back(record_fields::write_tree(row));
    const std::string out = list.dump();
    sink += out.size();
  };
  {
    // Both sides must write the same content (member order aside) for the timings to compare.
    std::string ours_text;
    brindlemar::to_json_text(ours_text, rows);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& row : rows) list.push_back(record_fields::write_tree(row));
    if (nlohmann::json::parse(ours_text) != list) {
      std::fprintf(stderr, "json: the two writers disagree\n");
      return {1.0, 1e-9, 1.0};  // reported as over the limit
    }
  }
  // Alternate the two sides so that both meet the allocator in the same state.
  std::vector<double> ours_times, baseline_times;
  for (int i = 0; i < 31; ++i) {
    ours_times.push_back(median_seconds(1, write_ours));
    baseline_times.push_back(median_seconds(1, write_baseline));
  }
  std::sort(ours_times.begin(), ours_times.end());
  std::sort(baseline_times.begin(), baseline_times.end());
  const double ours = ours_times[ours_times.size() / 2];
  const double baseline = baseline_times[baseline_times.size() / 2];
  if (sink == 0) return {1.0, 1e-9, 1.0};  // keeps the work observable
  return {ours, baseline, 1.0};
}

const Register kJson{"json", run_json};

}  // namespace
}  // namespace brindlemar::bench
