// The amendment service's records, each mirroring one row of its table:
//   Amendment          text form (listings) and value tree (the reply of its creation);
//   AmendmentClause    value tree only;
//   AmendmentSignature value tree only;
//   TermsVersion       text form only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace brindlemar {

// An empty optional is not the same as an empty string, and operator== keeps the two apart.
struct Amendment {
  static constexpr std::string_view kRecordName = "Amendment";

  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> description;
  // Dates and timestamps are carried as text; nothing in these records checks their form.
  std::optional<std::string> effective_date;
  std::string status;
  std::string created_at;
  std::optional<std::string> updated_at;

  // `Self` deduces to a const or a mutable record, so one list can hand a visitor the members for
  // reading or for filling. The visitor is called in the order written here. A new member needs
  // its own line: without it operator== would still compare the member, but no visitor would see
  // it.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("description", self.description);
    v("effective_date", self.effective_date);
    v("status", self.status);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  // Compares every member, so two copies of a row that differ in `updated_at` alone are unequal.
  bool operator==(const Amendment&) const = default;
};

struct AmendmentClause {
  static constexpr std::string_view kRecordName = "AmendmentClause";

  std::string id;
  std::string amendment_id;
  // May be empty, so code that follows it to a clause has to check it first.
  std::optional<std::string> clause_id;
  std::string action;
  std::optional<std::string> original_text;
  std::string new_text;
  // Initialised because a bool, unlike the strings, would otherwise be indeterminate in a
  // default-initialised record.
  bool is_included_in_terms = false;
  std::string created_at;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    // The keys are literals: renaming a member leaves its key as it was.
    v("id", self.id);
    v("amendment_id", self.amendment_id);
    v("clause_id", self.clause_id);
    v("action", self.action);
    v("original_text", self.original_text);
    v("new_text", self.new_text);
    v("is_included_in_terms", self.is_included_in_terms);
    v("created_at", self.created_at);
  }

  bool operator==(const AmendmentClause&) const = default;
};

struct AmendmentSignature {
  static constexpr std::string_view kRecordName = "AmendmentSignature";

  std::string id;
  std::string amendment_id;
  std::string signer_name;
  std::string signer_type;
  std::string signed_date;
  // The one member here that can be absent; in the others a missing text could show only as an
  // empty string.
  std::optional<std::string> notes;
  std::string created_at;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("amendment_id", self.amendment_id);
    v("signer_name", self.signer_name);
    v("signer_type", self.signer_type);
    v("signed_date", self.signed_date);
    v("notes", self.notes);
    v("created_at", self.created_at);
  }

  bool operator==(const AmendmentSignature&) const = default;
};

struct TermsVersion {
  static constexpr std::string_view kRecordName = "TermsVersion";

  std::string id;
  std::string trust_id;
  // Starts at 0, so a default-built record compares equal to another default-built one.
  std::int32_t version_number = 0;
  std::string terms_text;
  // Empty when the version names no amendment as its source.
  std::optional<std::string> generated_from_amendment_id;
  std::string created_at;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("version_number", self.version_number);
    v("terms_text", self.terms_text);
    v("generated_from_amendment_id", self.generated_from_amendment_id);
    v("created_at", self.created_at);
  }

  bool operator==(const TermsVersion&) const = default;
};

void to_json_text(std::string& out, const Amendment& amendment);
nlohmann::json to_json_value(const Amendment& amendment);
nlohmann::json to_json_value(const AmendmentClause& clause);
nlohmann::json to_json_value(const AmendmentSignature& signature);
void to_json_text(std::string& out, const TermsVersion& version);

}  // namespace brindlemar
