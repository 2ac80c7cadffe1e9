// Trust: one row of `trusts` (text form and value tree; the backup import reads the tree's
// members by key, so there is no reader). TrustEntities: a trust with all its entity lists,
// the one result of the entity listing (text form only).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/asset.h"
#include "models/document.h"
#include "models/people.h"
#include "models/record_fields.h"

namespace brindlemar {

struct Trust {
  static constexpr std::string_view kRecordName = "Trust";

  std::string id;
  std::string name;
  std::string type;  // the trust type key the page chose, e.g. "revocable"
  std::optional<std::string> state;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> established_date;
  std::optional<std::string> effective_date;
  std::optional<std::string> terms;
  bool is_draft = false;
  bool is_encrypted = false;
  // The settings object's text as stored; carried as one string, never parsed here.
  std::optional<std::string> trust_settings;
  std::optional<bool> terms_notarized;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("name", self.name);
    v("type", self.type);
    v("state", self.state);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
    v("established_date", self.established_date);
    v("effective_date", self.effective_date);
    v("terms", self.terms);
    v("is_draft", self.is_draft);
    v("is_encrypted", self.is_encrypted);
    v("trust_settings", self.trust_settings);
    v("terms_notarized", self.terms_notarized);
  }

  bool operator==(const Trust&) const = default;
};

// The trust types whose grantor may revoke the trust ("living" and "revocable"), matched exactly.
inline bool is_revocable_trust_type(std::string_view type) { return type == "living" || type == "revocable"; }

struct TrustEntities {
  static constexpr std::string_view kRecordName = "TrustEntities";

  Trust trust;
  std::vector<Beneficiary> beneficiaries;
  std::vector<Trustee> trustees;
  std::vector<Grantor> grantors;
  std::vector<Representative> representatives;
  std::vector<TrustProtector> trust_protectors;
  std::vector<Asset> assets;
  std::vector<Document> documents;
  std::vector<MeetingMinute> meeting_minutes;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("trust", self.trust);
    v("beneficiaries", self.beneficiaries);
    v("trustees", self.trustees);
    v("grantors", self.grantors);
    v("representatives", self.representatives);
    v("trust_protectors", self.trust_protectors);
    v("assets", self.assets);
    v("documents", self.documents);
    v("meeting_minutes", self.meeting_minutes);
  }

  bool operator==(const TrustEntities&) const = default;
};

void to_json_text(std::string& out, const Trust& trust);
nlohmann::json to_json_value(const Trust& trust);
void to_json_text(std::string& out, const TrustEntities& entities);

}  // namespace brindlemar
