// Records the page only reads, each with a text form alone:
//   Document      one row of `documents` (`doc_type` mirrors the column `type`);
//   MeetingMinute one row of `meeting_minutes`;
//   AuditLog      one row of `audit_logs`, as the audit view lists it.
// None has personal fields; they are listed as stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace brindlemar {

struct Document {
  static constexpr std::string_view kRecordName = "Document";

  std::string id;
  std::string trust_id;
  std::string name;
  // entity_tables.h reads the column `type` from the member `type` on create, but from `doc_type`,
  // the key used here, on edit.
  std::optional<std::string> doc_type;
  std::optional<std::string> file_path;
  // entity_tables.h describes this and the two notarization texts below as read-only: neither
  // create nor edit takes them from the page's data.
  std::optional<std::string> file_hash;
  // Three states: empty, false and true. Testing the optional itself tells only whether a value is
  // present, so one holding false still tests as true.
  std::optional<bool> is_notarized;
  std::optional<std::string> notarization_date;
  std::optional<std::string> notarization_doc;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  // Works for const and mutable records alike through `Self`, and calls the visitor in declaration
  // order. A member added above needs a line here too, or visitors will not see it.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("doc_type", self.doc_type);
    v("file_path", self.file_path);
    v("file_hash", self.file_hash);
    v("is_notarized", self.is_notarized);
    v("notarization_date", self.notarization_date);
    v("notarization_doc", self.notarization_doc);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  bool operator==(const Document&) const = default;
};

// Only `id`, `trust_id` and `meeting_date` are plain strings; even `name` may be absent, unlike in
// the other entity record above.
struct MeetingMinute {
  static constexpr std::string_view kRecordName = "MeetingMinute";

  std::string id;
  std::string trust_id;
  std::optional<std::string> name;
  // Not optional: entity_tables.h has a missing or non-string date take the creation timestamp on
  // create, so this may hold a full timestamp rather than a bare date.
  std::string meeting_date;
  std::optional<std::string> meeting_time;
  std::optional<std::string> meeting_type;
  std::optional<std::string> location;
  std::optional<std::string> attendees;
  std::optional<std::string> agenda;
  std::optional<std::string> discussion;
  std::optional<std::string> decisions;
  // Empty means no count was given, which differs from 0: operator== treats the two as unequal.
  // The 32-bit width matches the range entity_tables.h sets for its Integer reads.
  std::optional<std::int32_t> votes_for;
  std::optional<std::int32_t> votes_against;
  std::optional<std::int32_t> votes_abstain;
  std::optional<std::string> action_items;
  std::optional<std::string> next_meeting_date;
  std::optional<std::string> conducted_by;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  // Visits all twenty members in declaration order; the optional ones are passed as optionals, so
  // the visitor has to handle the empty case.
  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("meeting_date", self.meeting_date);
    v("meeting_time", self.meeting_time);
    v("meeting_type", self.meeting_type);
    v("location", self.location);
    v("attendees", self.attendees);
    v("agenda", self.agenda);
    v("discussion", self.discussion);
    v("decisions", self.decisions);
    v("votes_for", self.votes_for);
    v("votes_against", self.votes_against);
    v("votes_abstain", self.votes_abstain);
    v("action_items", self.action_items);
    v("next_meeting_date", self.next_meeting_date);
    v("conducted_by", self.conducted_by);
    v("notes", self.notes);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  bool operator==(const MeetingMinute&) const = default;
};

// No member is optional, so a default-built entry is seven empty strings and a visitor meets a
// single value type.
struct AuditLog {
  static constexpr std::string_view kRecordName = "AuditLog";

  std::string id;
  std::string trust_id;
  std::string action;
  std::string entity_type;
  std::string entity_id;
  // Carried as plain text; nothing in this record parses it.
  std::string details;
  std::string timestamp;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("action", self.action);
    v("entity_type", self.entity_type);
    v("entity_id", self.entity_id);
    v("details", self.details);
    v("timestamp", self.timestamp);
  }

  bool operator==(const AuditLog&) const = default;
};

// The overload is picked by the record's type, so a further record needs its own declaration here.
void to_json_text(std::string& out, const Document& document);
void to_json_text(std::string& out, const MeetingMinute& minute);
void to_json_text(std::string& out, const AuditLog& entry);

}  // namespace brindlemar
