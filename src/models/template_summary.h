// One clause template as the clause editor lists it. Its JSON form is an object whose keys come
// in ascending byte order, as every value-tree reply does: the fields are declared in that order
// so the text form can be written straight from the record.
#pragma once

#include <optional>
#include <string>

#include "models/record_fields.h"

namespace brindlemar {

struct TemplateSummary {
  static constexpr std::string_view kRecordName = "TemplateSummary";

  std::optional<std::string> category;
  std::string default_terms;
  std::string description;
  std::string id;
  bool is_premium = false;
  std::string name;
  std::string required_fields;
  std::string type;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("category", self.category);
    v("default_terms", self.default_terms);
    v("description", self.description);
    v("id", self.id);
    v("is_premium", self.is_premium);
    v("name", self.name);
    v("required_fields", self.required_fields);
    v("type", self.type);
  }

  bool operator==(const TemplateSummary&) const = default;
};

void to_json_text(std::string& out, const TemplateSummary& summary);

}  // namespace brindlemar
