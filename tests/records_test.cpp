/*
 * Checks the JSON forms of the record types against literal text and against each other: compact
 * text, value tree, pretty print and the reader that turns a tree back into a record. Builder
 * functions supply a full and a minimal sample of most records, and text_cases pairs their output
 * with expected keys and text for the table-driven tests. Sample hands the same builders to the
 * typed reader tests. List, bundle and reply tests assemble their expected text from text_of, so
 * they rely on the table tests to prove single records exact. Samples are built afresh on each
 * call, so tests share no mutable state.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_wrapper.h"
#include "models/records.h"

namespace brindlemar {
namespace {
using Keys = std::vector<std::string>;

// Turns the appending writer to_json_text into a function that returns the whole text. The writer
// adds to whatever the string already holds, so it starts from an empty one here. R can also be a
// vector of records or a TrustEntities bundle, and later tests pass both.
template <class R>
std::string text_of(const R& record) {
  std::string out;
  to_json_text(out, record);
  return out;
}

// Takes the other route to text: to_json_value builds a tree and json_value_text prints it
// compactly. The tree keeps its keys sorted, so for most records the result differs from text_of
// in order though not in content. It compiles only for types that have to_json_value, which is why
// text_case guards its call.
template <class R>
std::string tree_text_of(const R& record) {
  return json_value_text(to_json_value(record));
}

// Member keys in the order the text says them.
Keys keys_in_order(const std::string& text) {
  Keys keys;
  // ordered_json keeps members in the order they were parsed. Plain nlohmann::json sorts object
  // keys, so with it an order check would see a sorted list whatever the writer did. The parsed
  // value needs a name because items() refers to it during the loop. Malformed text throws here
  // and fails the calling test.
  const auto parsed = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  return keys;
}

// The list is taken by value, so the caller's declaration-order keys stay as they were while the
// copy is sorted into the order a value tree uses.
Keys sorted(Keys keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// ---- sample records: a fully populated one and one with only its required fields --------

Trust full_trust() {
  // Designated initializers must follow the order in which the struct declares its fields, so
  // reordering fields stops these builders from compiling. The newline in terms and the quotes in
  // trust_settings exercise escaping: the settings are JSON held in an ordinary string, so the
  // output contains \"auto_regenerate\" inside a string and not a nested object. Setting
  // terms_notarized to false, where the minimal trust leaves it unset, separates a written false
  // from null.
  return {.id = "t1",
          .name = "Smith Family Trust",
          .type = "revocable",
          .state = "CA",
          .created_at = "c1",
          .updated_at = "u1",
          .established_date = "2024-01-01",
          .effective_date = "2024-01-15",
          .terms = "ARTICLE I\nName",
          .is_draft = true,
          .is_encrypted = false,
          .trust_settings = R"({"auto_regenerate":true})",
          .terms_notarized = false};
}
// Two kinds of omitted field show up in the expected text. Unset optionals such as state and
// terms_notarized are written as null, while is_draft and is_encrypted have no absent state and
// come out as false.
Trust minimal_trust() {
  return {.id = "t1", .name = "Smith Family Trust", .type = "revocable", .created_at = "c1", .updated_at = "u1"};
}

// The value is a whole number on purpose of the format check: 150000.0 has to keep its ".0" in the
// text, so a printer that shortens it to 150000 fails the exact comparison.
Asset full_asset() {
  return {.id = "a1",
          .trust_id = "t1",
          .name = "Main residence",
          .asset_type = "real_estate",
          .description = "Family home",
          .value = 150000.0,
          .account_number = "ACC-1",
          .institution = "First Bank",
          .location = "Vault 3",
          .allocated_to = "Children",
          .notes = "Deed recorded",
          .address = "1 Elm St",
          .city = "Springfield",
          .state = "IL",
          .zip = "62701",
          .created_at = "c1",
          .updated_at = "u1"};
}
// Everything past the three required keys must stay unset here. The reader test that supplies only
// required keys compares its result with this record, so an extra value would make that comparison
// fail.
Asset minimal_asset() { return {.id = "a1", .trust_id = "t1", .name = "Main residence"}; }

Document full_document() {
  return {.id = "d1",
          .trust_id = "t1",
          .name = "Deed",
          .doc_type = "deed",
          .file_path = "/home/u/deed.pdf",
          .file_hash = "ab12",
          .is_notarized = true,
          .notarization_date = "2024-03-01",
          .notarization_doc = "N-7",
          .created_at = "c1",
          .updated_at = "u1"};
}
Document minimal_document() { return {.id = "d1", .trust_id = "t1", .name = "Deed"}; }

// The three vote counts cover a positive number, zero and a negative one. Zero must be written as
// 0 and not be confused with an absent count, which the minimal minute shows as null. The quotes
// in discussion have to come out escaped.
MeetingMinute full_minute() {
  return {.id = "m1",
          .trust_id = "t1",
          .name = "Annual meeting",
          .meeting_date = "2024-04-01",
          .meeting_time = "10:00",
          .meeting_type = "annual",
          .location = "Office",
          .attendees = "A, B",
          .agenda = "Review",
          .discussion = "Discussed \"assets\"",
          .decisions = "Approve",
          .votes_for = 3,
          .votes_against = 0,
          .votes_abstain = -1,
          .action_items = "File report",
          .next_meeting_date = "2025-04-01",
          .conducted_by = "A",
          .notes = "None",
          .created_at = "c1",
          .updated_at = "u1"};
}
// A minute is identified by its date, so name is left out and is written as null, unlike in the
// trust, asset and document samples.
MeetingMinute minimal_minute() { return {.id = "m1", .trust_id = "t1", .meeting_date = "2024-04-01"}; }

// This record has no minimal builder. The table uses AuditLog{} in its place, and since all seven
// fields are strings without a null state, that gives seven empty strings. The list tests also use
// this entry as their repeated element.
AuditLog full_audit() {
  return {.id = "l1",
          .trust_id = "t1",
          .action = "update",
          .entity_type = "asset",
          .entity_id = "a1",
          .details = "Updated asset: Main residence",
          .timestamp = "2024-05-06T07:08:09+00:00"};
}

Amendment full_amendment() {
  return {.id = "am1",
          .trust_id = "t1",
          .name = "First amendment",
          .description = "Changes trustee",
          .effective_date = "2024-06-01",
          .status = "signed",
          .created_at = "c1",
          .updated_at = "u1"};
}
Amendment minimal_amendment() {
  return {.id = "am1", .trust_id = "t1", .name = "First amendment", .status = "draft", .created_at = "c1"};
}

TermsVersion full_terms_version() {
  return {.id = "v1",
          .trust_id = "t1",
          .version_number = 2,
          .terms_text = "ARTICLE I\n\tText",
          .generated_from_amendment_id = "am1",
          .created_at = "c1"};
}
// The omitted terms_text comes out as "" because it is a plain string, while the omitted
// generated_from_amendment_id comes out as null. The version number of -1 checks that the sign
// survives.
TermsVersion minimal_terms_version() {
  return {.id = "v1", .trust_id = "t1", .version_number = -1, .created_at = "c1"};
}

Trustee full_trustee() {
  return {.id = "tr1",
          .trust_id = "t1",
          .name = "Jane Roe",
          .role = "successor",
          .date_of_birth = "1970-01-01",
          .address = "2 Oak Ave",
          .city = "Portland",
          .state = "OR",
          .zip = "97201",
          .email = "jane@example.com",
          .phone = "555-0100",
          .powers = "Full",
          .compensation = "None",
          .successor_for = "tr0",
          .created_at = "c1",
          .updated_at = "u1"};
}
Trustee minimal_trustee() { return {.id = "tr1", .trust_id = "t1", .name = "Jane Roe"}; }

Representative full_representative() {
  return {.id = "r1",
          .trust_id = "t1",
          .name = "Rep Name",
          .role = "attorney",
          .phone = "555-0101",
          .email = "rep@example.com",
          .address = "3 Pine Rd",
          .city = "Austin",
          .state = "TX",
          .zip = "73301",
          .authority = "Limited",
          .created_at = "c1",
          .updated_at = "u1"};
}
Representative minimal_representative() { return {.id = "r1", .trust_id = "t1", .name = "Rep Name"}; }

// The name holds UTF-8 bytes that the writers must pass through unescaped. Its literal is split
// before "ez" because a hex escape takes in every hex digit that follows: unsplit, \xB1e would be
// read as one escape, as e is a hex digit. The percentage 12.5 is exact in binary, so its printed
// form involves no rounding, and is_primary is false to differ from null.
Beneficiary full_beneficiary() {
  return {.id = "b1",
          .trust_id = "t1",
          .name =
              "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
              "ez",
          .relationship = "son",
          .date_of_birth = "2000-02-02",
          .address = "4 Birch Ln",
          .city = "Miami",
          .state = "FL",
          .zip = "33101",
          .email = "jose@example.com",
          .phone = "555-0102",
          .percentage = 12.5,
          .is_primary = false,
          .conditions = "Age 25",
          .created_at = "c1",
          .updated_at = "u1"};
}
Beneficiary minimal_beneficiary() {
  return {.id = "b1",
          .trust_id = "t1",
          .name =
              "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
              "ez"};
}

TrustProtector full_protector() {
  return {.id = "p1",
          .trust_id = "t1",
          .name = "Pro Tector",
          .role = "protector",
          .phone = "555-0104",
          .email = "pro@example.com",
          .address = "6 Ash Way",
          .city = "Boise",
          .state = "ID",
          .zip = "83701",
          .contact = "via counsel",
          .powers = "Remove trustee",
          .conditions = "None",
          .created_at = "c1",
          .updated_at = "u1"};
}
// Of the party records with a trust_id, this is the one that needs no name. Its required list in
// Sample is shorter for the same reason.
TrustProtector minimal_protector() { return {.id = "p1", .trust_id = "t1"}; }

Grantor full_grantor() {
  return {.id = "g1",
          .trust_id = "t1",
          .name = "John Smith",
          .address = "5 Cedar Ct",
          .city = "Denver",
          .state = "CO",
          .zip = "80201",
          .email = "john@example.com",
          .phone = "555-0103",
          .conditions = "None",
          .created_at = "c1",
          .updated_at = "u1"};
}
Grantor minimal_grantor() { return {.id = "g1", .trust_id = "t1", .name = "John Smith"}; }

GrantorVersion full_grantor_version() {
  return {.id = "gv1",
          .grantor_id = "g1",
          .version = 2,
          .name = "John Smith",
          .address = "5 Cedar Ct",
          .city = "Denver",
          .state = "CO",
          .zip = "80201",
          .email = "john@example.com",
          .phone = "555-0103",
          .conditions = "None",
          .created_at = "c1"};
}
// Besides the two ids, a grantor version needs its number and creation time, while even name may
// be absent. The reader tests put other values into version to probe its integer range.
GrantorVersion minimal_grantor_version() { return {.id = "gv1", .grantor_id = "g1", .version = 1, .created_at = "c1"}; }

// ---- text forms ----------------------------------------------------------------------------

struct TextCase {
  // Used only as the failure message, so that a mismatch inside a loop over the table tells which
  // record it came from.
  std::string record;
  Keys keys;  // declaration order
  // Both actual texts are produced when the case is built, not when a test runs its comparison, so
  // every loop over the table merely compares stored strings.
  std::string full_text;
  std::string full_expected;
  std::string minimal_text;
  std::string minimal_expected;
  std::optional<std::string> full_tree;  // printed value tree, for records that have one
};

// Builds one table row by running the writers on both samples. Keys and expected strings are moved
// in, and the two records are only read. Both samples must have the same type R, because the
// template deduces it from each of them.
template <class R>
TextCase text_case(std::string record, Keys keys, const R& full, std::string full_expected, const R& minimal,
                   std::string minimal_expected) {
  // The values are matched to the fields of TextCase by position. Four of them in a row are
  // strings, so swapping an actual text with an expected one, or full with minimal, would still
  // compile.
  TextCase c{std::move(record),           std::move(keys), text_of(full), std::move(full_expected), text_of(minimal),
             std::move(minimal_expected), std::nullopt};
  // The requires expression asks whether to_json_value accepts this type, and if constexpr drops
  // the call when it does not. LockState and UnlockResult, for example, therefore still get a row,
  // with full_tree left empty. A record that lost its tree form would slip through here unnoticed,
  // which is what the count in the RecordTree test catches.
  if constexpr (requires { to_json_value(full); }) c.full_tree = tree_text_of(full);
  return c;
}

// One row per record type, checked by several tests. A field added to a record needs its key here
// in declaration order and its value in both expected texts, or the comparisons fail. Most
// expected texts are raw strings, where \n stands for the two characters backslash and n, just as
// JSON writes a newline. The Beneficiary rows open with an ordinary literal because raw strings do
// not process the hex escapes in the name.
std::vector<TextCase> text_cases() {
  return {
      text_case("Trust",
                {"id", "name", "type", "state", "created_at", "updated_at", "established_date", "effective_date",
                 "terms", "is_draft", "is_encrypted", "trust_settings", "terms_notarized"},
                full_trust(),
                R"({"id":"t1","name":"Smith Family Trust","type":"revocable","state":"CA","created_at":"c1",)"
                R"("updated_at":"u1","established_date":"2024-01-01","effective_date":"2024-01-15",)"
                R"("terms":"ARTICLE I\nName","is_draft":true,"is_encrypted":false,)"
                R"("trust_settings":"{\"auto_regenerate\":true}","terms_notarized":false})",
                minimal_trust(),
                R"({"id":"t1","name":"Smith Family Trust","type":"revocable","state":null,"created_at":"c1",)"
                R"("updated_at":"u1","established_date":null,"effective_date":null,"terms":null,)"
                R"("is_draft":false,"is_encrypted":false,"trust_settings":null,"terms_notarized":null})"),
      text_case("Asset",
                {"id", "trust_id", "name", "asset_type", "description", "value", "account_number", "institution",
                 "location", "allocated_to", "notes", "address", "city", "state", "zip", "created_at", "updated_at"},
                full_asset(),
                R"({"id":"a1","trust_id":"t1","name":"Main residence","asset_type":"real_estate",)"
                R"("description":"Family home","value":150000.0,"account_number":"ACC-1",)"
                R"("institution":"First Bank","location":"Vault 3","allocated_to":"Children",)"
                R"("notes":"Deed recorded","address":"1 Elm St","city":"Springfield","state":"IL",)"
                R"("zip":"62701","created_at":"c1","updated_at":"u1"})",
                minimal_asset(),
                R"({"id":"a1","trust_id":"t1","name":"Main residence","asset_type":null,"description":null,)"
                R"("value":null,"account_number":null,"institution":null,"location":null,"allocated_to":null,)"
                R"("notes":null,"address":null,"city":null,"state":null,"zip":null,"created_at":null,)"
                R"("updated_at":null})"),
      text_case("Document",
                {"id", "trust_id", "name", "doc_type", "file_path", "file_hash", "is_notarized", "notarization_date",
                 "notarization_doc", "created_at", "updated_at"},
                full_document(),
                R"({"id":"d1","trust_id":"t1","name":"Deed","doc_type":"deed","file_path":"/home/u/deed.pdf",)"
                R"("file_hash":"ab12","is_notarized":true,"notarization_date":"2024-03-01",)"
                R"("notarization_doc":"N-7","created_at":"c1","updated_at":"u1"})",
                minimal_document(),
                R"({"id":"d1","trust_id":"t1","name":"Deed","doc_type":null,"file_path":null,"file_hash":null,)"
                R"("is_notarized":null,"notarization_date":null,"notarization_doc":null,"created_at":null,)"
                R"("updated_at":null})"),
      text_case("MeetingMinute",
                {"id",
                 "trust_id",
                 "name",
                 "meeting_date",
                 "meeting_time",
                 "meeting_type",
                 "location",
                 "attendees",
                 "agenda",
                 "discussion",
                 "decisions",
                 "votes_for",
                 "votes_against",
                 "votes_abstain",
                 "action_items",
                 "next_meeting_date",
                 "conducted_by",
                 "notes",
                 "created_at",
                 "updated_at"},
                full_minute(),
                R"({"id":"m1","trust_id":"t1","name":"Annual meeting","meeting_date":"2024-04-01",)"
                R"("meeting_time":"10:00","meeting_type":"annual","location":"Office","attendees":"A, B",)"
                R"("agenda":"Review","discussion":"Discussed \"assets\"","decisions":"Approve","votes_for":3,)"
                R"("votes_against":0,"votes_abstain":-1,"action_items":"File report",)"
                R"("next_meeting_date":"2025-04-01","conducted_by":"A","notes":"None","created_at":"c1",)"
                R"("updated_at":"u1"})",
                minimal_minute(),
                R"({"id":"m1","trust_id":"t1","name":null,"meeting_date":"2024-04-01","meeting_time":null,)"
                R"("meeting_type":null,"location":null,"attendees":null,"agenda":null,"discussion":null,)"
                R"("decisions":null,"votes_for":null,"votes_against":null,"votes_abstain":null,)"
                R"("action_items":null,"next_meeting_date":null,"conducted_by":null,"notes":null,)"
                R"("created_at":null,"updated_at":null})"),
      text_case("AuditLog", {"id", "trust_id", "action", "entity_type", "entity_id", "details", "timestamp"},
                full_audit(),
                R"({"id":"l1","trust_id":"t1","action":"update","entity_type":"asset","entity_id":"a1",)"
                R"("details":"Updated asset: Main residence","timestamp":"2024-05-06T07:08:09+00:00"})",
                AuditLog{},
                R"({"id":"","trust_id":"","action":"","entity_type":"","entity_id":"","details":"",)"
                R"("timestamp":""})"),
      text_case("Amendment",
                {"id", "trust_id", "name", "description", "effective_date", "status", "created_at", "updated_at"},
                full_amendment(),
                R"({"id":"am1","trust_id":"t1","name":"First amendment","description":"Changes trustee",)"
                R"("effective_date":"2024-06-01","status":"signed","created_at":"c1","updated_at":"u1"})",
                minimal_amendment(),
                R"({"id":"am1","trust_id":"t1","name":"First amendment","description":null,)"
                R"("effective_date":null,"status":"draft","created_at":"c1","updated_at":null})"),
      text_case("TermsVersion",
                {"id", "trust_id", "version_number", "terms_text", "generated_from_amendment_id", "created_at"},
                full_terms_version(),
                R"({"id":"v1","trust_id":"t1","version_number":2,"terms_text":"ARTICLE I\n\tText",)"
                R"("generated_from_amendment_id":"am1","created_at":"c1"})",
                minimal_terms_version(),
                R"({"id":"v1","trust_id":"t1","version_number":-1,"terms_text":"",)"
                R"("generated_from_amendment_id":null,"created_at":"c1"})"),
      text_case("LockState", {"has_passphrase", "is_locked", "lockout_until"},
                LockState{.has_passphrase = true, .is_locked = true, .lockout_until = 1767225600},
                R"({"has_passphrase":true,"is_locked":true,"lockout_until":1767225600})", LockState{},
                R"({"has_passphrase":false,"is_locked":false,"lockout_until":null})"),
      text_case("UnlockResult", {"success", "failed_attempts", "lockout_seconds"},
                UnlockResult{.success = false, .failed_attempts = 5, .lockout_seconds = 300},
                R"({"success":false,"failed_attempts":5,"lockout_seconds":300})", UnlockResult{.success = true},
                R"({"success":true,"failed_attempts":0,"lockout_seconds":null})"),
      text_case("Trustee",
                {"id", "trust_id", "name", "role", "date_of_birth", "address", "city", "state", "zip", "email", "phone",
                 "powers", "compensation", "successor_for", "created_at", "updated_at"},
                full_trustee(),
                R"({"id":"tr1","trust_id":"t1","name":"Jane Roe","role":"successor",)"
                R"("date_of_birth":"1970-01-01","address":"2 Oak Ave","city":"Portland","state":"OR",)"
                R"("zip":"97201","email":"jane@example.com","phone":"555-0100","powers":"Full",)"
                R"("compensation":"None","successor_for":"tr0","created_at":"c1","updated_at":"u1"})",
                minimal_trustee(),
                R"({"id":"tr1","trust_id":"t1","name":"Jane Roe","role":null,"date_of_birth":null,)"
                R"("address":null,"city":null,"state":null,"zip":null,"email":null,"phone":null,"powers":null,)"
                R"("compensation":null,"successor_for":null,"created_at":null,"updated_at":null})"),
      text_case("Representative",
                {"id", "trust_id", "name", "role", "phone", "email", "address", "city", "state", "zip", "authority",
                 "created_at", "updated_at"},
                full_representative(),
                R"({"id":"r1","trust_id":"t1","name":"Rep Name","role":"attorney","phone":"555-0101",)"
                R"("email":"rep@example.com","address":"3 Pine Rd","city":"Austin","state":"TX",)"
                R"("zip":"73301","authority":"Limited","created_at":"c1","updated_at":"u1"})",
                minimal_representative(),
                R"({"id":"r1","trust_id":"t1","name":"Rep Name","role":null,"phone":null,"email":null,)"
                R"("address":null,"city":null,"state":null,"zip":null,"authority":null,"created_at":null,)"
                R"("updated_at":null})"),
      text_case("Beneficiary",
                {"id", "trust_id", "name", "relationship", "date_of_birth", "address", "city", "state", "zip", "email",
                 "phone", "percentage", "is_primary", "conditions", "created_at", "updated_at"},
                full_beneficiary(),
                "{\"id\":\"b1\",\"trust_id\":\"t1\",\"name\":\"Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
                "ez\","
                R"("relationship":"son","date_of_birth":"2000-02-02","address":"4 Birch Ln","city":"Miami",)"
                R"("state":"FL","zip":"33101","email":"jose@example.com","phone":"555-0102",)"
                R"("percentage":12.5,"is_primary":false,"conditions":"Age 25","created_at":"c1",)"
                R"("updated_at":"u1"})",
                minimal_beneficiary(),
                "{\"id\":\"b1\",\"trust_id\":\"t1\",\"name\":\"Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
                "ez\","
                R"("relationship":null,"date_of_birth":null,"address":null,"city":null,"state":null,)"
                R"("zip":null,"email":null,"phone":null,"percentage":null,"is_primary":null,)"
                R"("conditions":null,"created_at":null,"updated_at":null})"),
      text_case("TrustProtector",
                {"id", "trust_id", "name", "role", "phone", "email", "address", "city", "state", "zip", "contact",
                 "powers", "conditions", "created_at", "updated_at"},
                full_protector(),
                R"({"id":"p1","trust_id":"t1","name":"Pro Tector","role":"protector","phone":"555-0104",)"
                R"("email":"pro@example.com","address":"6 Ash Way","city":"Boise","state":"ID","zip":"83701",)"
                R"("contact":"via counsel","powers":"Remove trustee","conditions":"None","created_at":"c1",)"
                R"("updated_at":"u1"})",
                minimal_protector(),
                R"({"id":"p1","trust_id":"t1","name":null,"role":null,"phone":null,"email":null,)"
                R"("address":null,"city":null,"state":null,"zip":null,"contact":null,"powers":null,)"
                R"("conditions":null,"created_at":null,"updated_at":null})"),
      text_case("Grantor",
                {"id", "trust_id", "name", "address", "city", "state", "zip", "email", "phone", "conditions",
                 "created_at", "updated_at"},
                full_grantor(),
                R"({"id":"g1","trust_id":"t1","name":"John Smith","address":"5 Cedar Ct","city":"Denver",)"
                R"("state":"CO","zip":"80201","email":"john@example.com","phone":"555-0103",)"
                R"("conditions":"None","created_at":"c1","updated_at":"u1"})",
                minimal_grantor(),
                R"({"id":"g1","trust_id":"t1","name":"John Smith","address":null,"city":null,"state":null,)"
                R"("zip":null,"email":null,"phone":null,"conditions":null,"created_at":null,"updated_at":null})"),
      text_case("GrantorVersion",
                {"id", "grantor_id", "version", "name", "address", "city", "state", "zip", "email", "phone",
                 "conditions", "created_at"},
                full_grantor_version(),
                R"({"id":"gv1","grantor_id":"g1","version":2,"name":"John Smith","address":"5 Cedar Ct",)"
                R"("city":"Denver","state":"CO","zip":"80201","email":"john@example.com","phone":"555-0103",)"
                R"("conditions":"None","created_at":"c1"})",
                minimal_grantor_version(),
                R"({"id":"gv1","grantor_id":"g1","version":1,"name":null,"address":null,"city":null,)"
                R"("state":null,"zip":null,"email":null,"phone":null,"conditions":null,"created_at":"c1"})"),
  };
}

// Compares every character, so spacing, key order, escaping, number format and the choice between
// null, false and "" are all fixed. The tests further down that join pieces from text_of rest on
// this one.
TEST(RecordText, PopulatedAndMinimalRecordsAreWrittenExactly) {
  for (const auto& c : text_cases()) {
    EXPECT_EQ(c.full_text, c.full_expected) << c.record;
    EXPECT_EQ(c.minimal_text, c.minimal_expected) << c.record;
  }
}

// The same key list is expected of both samples, which shows that an unset field is written as
// null and its key is not dropped. A failure here without one in the exact comparison points to a
// key list that is out of step with the expected text.
TEST(RecordText, KeysComeInDeclarationOrderAndAreAlwaysPresent) {
  for (const auto& c : text_cases()) {
    EXPECT_EQ(keys_in_order(c.full_text), c.keys) << c.record;
    EXPECT_EQ(keys_in_order(c.minimal_text), c.keys) << c.record;
  }
}

TEST(RecordTree, KeysAreSortedAndValuesMatchTheTextForm) {
  // Counts the rows that were really checked, since rows without a tree are skipped. Without the
  // final comparison, the loop would also pass if to_json_value vanished for some record and its
  // row was passed over.
  int with_tree = 0;
  for (const auto& c : text_cases()) {
    if (!c.full_tree) continue;
    ++with_tree;
    EXPECT_EQ(keys_in_order(*c.full_tree), sorted(c.keys)) << c.record;
    // Both sides are parsed into plain json, which ignores the order of members in the text, so
    // this compares values alone. Order has its own check on the line before.
    EXPECT_EQ(nlohmann::json::parse(*c.full_tree), nlohmann::json::parse(c.full_text)) << c.record;
  }
  // Trust, Asset, Amendment and the six party records.
  EXPECT_EQ(with_tree, 9);
}

// Covers two types that have no row in text_cases, AmendmentClause and AmendmentSignature, and
// fixes the exact printed tree for each.
TEST(RecordTree, AmendmentRepliesPrintSorted) {
  EXPECT_EQ(tree_text_of(minimal_amendment()),
            R"({"created_at":"c1","description":null,"effective_date":null,"id":"am1",)"
            R"("name":"First amendment","status":"draft","trust_id":"t1","updated_at":null})");
  // Here original_text is left unset and prints as null, while clause_id is set to an empty string
  // and prints as "". The tree must keep these two states apart.
  EXPECT_EQ(tree_text_of(AmendmentClause{.id = "ac1",
                                         .amendment_id = "am1",
                                         .clause_id = "",
                                         .action = "modify",
                                         .new_text = "New \"text\"",
                                         .is_included_in_terms = true,
                                         .created_at = "c1"}),
            R"({"action":"modify","amendment_id":"am1","clause_id":"","created_at":"c1","id":"ac1",)"
            R"("is_included_in_terms":true,"new_text":"New \"text\"","original_text":null})");
  // Only notes is left unset. It still appears, as null, and in its sorted place between id and
  // signed_date.
  EXPECT_EQ(tree_text_of(AmendmentSignature{.id = "s1",
                                            .amendment_id = "am1",
                                            .signer_name = "John Smith",
                                            .signer_type = "grantor",
                                            .signed_date = "2024-06-02",
                                            .created_at = "c1"}),
            R"({"amendment_id":"am1","created_at":"c1","id":"s1","notes":null,"signed_date":"2024-06-02",)"
            R"("signer_name":"John Smith","signer_type":"grantor"})");
}

TEST(RecordTree, TrustTreeBeginsWithCreatedAtWhileTextBeginsWithId) {
  const std::string tree = tree_text_of(full_trust());
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this prefix. Among the trust's keys created_at sorts first and updated_at
  // last, which fixes both ends of the tree's text, while the direct text runs from id to
  // terms_notarized as declared.
  EXPECT_EQ(tree.rfind(R"({"created_at":)", 0), 0u) << tree;
  EXPECT_TRUE(tree.ends_with(R"("updated_at":"u1"})")) << tree;
  const std::string text = text_of(full_trust());
  EXPECT_EQ(text.rfind(R"({"id":)", 0), 0u);
  EXPECT_TRUE(text.ends_with(R"("terms_notarized":false})"));
}

TEST(RecordTree, NumbersKeepTheirKinds) {
  Asset asset = minimal_asset();
  // A whole number held in a double must remain a float in the tree. If it became an integer it
  // would print as 5 and no longer match the direct text form, which writes 5.0.
  asset.value = 5.0;
  const auto tree = to_json_value(asset);
  EXPECT_TRUE(tree["value"].is_number_float());
  EXPECT_EQ(json_value_text(tree["value"]), "5.0");

  GrantorVersion version = minimal_grantor_version();
  version.version = 7;
  // The field is signed, yet a value of 7 has to be stored as unsigned. That is also the kind
  // nlohmann's parser gives to non-negative integers, so a built tree and a parsed one agree in
  // kind.
  EXPECT_TRUE(to_json_value(version)["version"].is_number_unsigned());
  version.version = -3;
  // The type is compared directly because is_number_integer() is true for unsigned values as well
  // and could not tell the two kinds apart.
  EXPECT_EQ(to_json_value(version)["version"].type(), nlohmann::json::value_t::number_integer);
  EXPECT_EQ(to_json_value(version)["version"].get<std::int64_t>(), -3);

  EXPECT_TRUE(to_json_value(AmendmentClause{})["is_included_in_terms"].is_boolean());
}

// JSON has no way to write infinity or NaN. These values therefore do not survive a round trip:
// they become null on writing and are read back as an absent percentage, without an error.
TEST(RecordTree, NonFiniteFloatsBecomeNullInBothForms) {
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    Beneficiary b = minimal_beneficiary();
    b.percentage = bad;
    // The trailing comma is part of the search, so the match covers the complete value and not
    // just its beginning.
    EXPECT_NE(text_of(b).find(R"("percentage":null,)"), std::string::npos);
    const auto tree = to_json_value(b);
    EXPECT_TRUE(tree["percentage"].is_null());
    auto back = record_from_json_value<Beneficiary>(tree);
    ASSERT_TRUE(back) << back.error();
    EXPECT_FALSE(back->percentage.has_value());
  }
  // Repeats the check on another record's float field, this time for the tree alone.
  Asset a = minimal_asset();
  a.value = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(to_json_value(a)["value"].is_null());
}

// ---- lists and the bundle ------------------------------------------------------------------

TEST(RecordText, ListsAreArraysInOrder) {
  // An empty list must still give a valid array, so the brackets are written even when there is no
  // element.
  EXPECT_EQ(text_of(std::vector<AuditLog>{}), "[]");
  const AuditLog entry = full_audit();
  EXPECT_EQ(text_of(std::vector<AuditLog>{entry}), "[" + text_of(entry) + "]");
  AuditLog second = entry;
  second.id = "l2";
  EXPECT_EQ(text_of(std::vector<AuditLog>{entry, second}), "[" + text_of(entry) + "," + text_of(second) + "]");

  // Later elements far larger than the first, appended after text already in the buffer.
  std::vector<AuditLog> uneven{AuditLog{}, entry, entry};
  // The first record is empty and the next ones hold 20000 and 50000 characters, so a buffer size
  // guessed from the first element is far too small and the writer has to grow in the middle of
  // the list.
  uneven[1].details.assign(20000, 'x');
  // Each quote becomes two characters when escaped, so these 50000 take up 100000 in the output.
  // Space reckoned from the raw length would fall short.
  uneven[2].details.assign(50000, '"');
  // The existing content must remain in front of the array, which shows that the list writer
  // appends and neither clears the buffer nor writes from its start.
  std::string out = "prefix";
  to_json_text(out, uneven);
  EXPECT_EQ(out, "prefix[" + text_of(uneven[0]) + "," + text_of(uneven[1]) + "," + text_of(uneven[2]) + "]");
}

// The buffer is grown ahead from the first record's size; a long first record among thousands of
// short ones (the newest trust holding a megabyte of terms) must not make it reserve the long
// one's size for every other: the whole buffer is wiped after the reply is sent.
TEST(RecordText, ALongFirstRecordDoesNotReserveItsSizeForEveryOther) {
  // The full entry takes up less than 200 bytes as text, so 1999 of them come to roughly a third
  // of a megabyte. With the first record's details at 1 MiB, the output is about 1.4 MB, whereas
  // reserving the first record's size 2000 times would ask for about 2 GB.
  std::vector<AuditLog> list(2000, full_audit());
  list[0].details.assign(std::size_t{1} << 20, 'x');
  std::string out;
  to_json_text(out, list);
  std::string expected = "[";
  // Adds a comma before every element but the first, as the list writer must. Contents are checked
  // too, so keeping the reservation small cannot come at the price of wrong output.
  for (std::size_t i = 0; i < list.size(); ++i) expected += (i ? "," : "") + text_of(list[i]);
  EXPECT_EQ(out, expected + "]");
  // Twice the final size leaves room for ordinary growth by doubling, and the constant allows for
  // what the writer may reserve ahead. A reservation scaled from the first record would go far
  // beyond this limit.
  EXPECT_LE(out.capacity(), 2 * out.size() + kListTextReserveCeiling);
}

TEST(RecordText, CommandRepliesUseTheSameTextForms) {
  // The reply writer of the command wrappers must pick the record's own writer, for a record
  // and for a list of them.
  const std::vector<Trust> trusts{full_trust(), minimal_trust()};
  std::string list_reply;
  // Trust has both a text form and a tree form, and they differ in key order. A reply that went
  // through the tree would start with created_at and fail here, so equality shows which writer was
  // picked. The single record below is a GrantorVersion, which can tell the forms apart in the
  // same way.
  write_reply(list_reply, trusts);
  EXPECT_EQ(list_reply, text_of(trusts));
  std::string one_reply;
  write_reply(one_reply, full_grantor_version());
  EXPECT_EQ(one_reply, text_of(full_grantor_version()));
}

TEST(RecordText, TrustEntitiesNestsTheTrustAndListsEveryKind) {
  TrustEntities empty{.trust = minimal_trust()};
  // Each of the eight lists appears as [] when it is empty, so a reader of the bundle finds every
  // key whether or not the trust has entries of that kind.
  EXPECT_EQ(text_of(empty), "{\"trust\":" + text_of(minimal_trust()) +
                                R"(,"beneficiaries":[],"trustees":[],"grantors":[],"representatives":[],)"
                                R"("trust_protectors":[],"assets":[],"documents":[],"meeting_minutes":[]})");

  // Mixes full and minimal records and gives beneficiaries two elements, so that separators inside
  // a list and between lists are both exercised.
  TrustEntities full{.trust = full_trust(),
                     .beneficiaries = {full_beneficiary(), minimal_beneficiary()},
                     .trustees = {full_trustee()},
                     .grantors = {full_grantor()},
                     .representatives = {full_representative()},
                     .trust_protectors = {minimal_protector()},
                     .assets = {full_asset()},
                     .documents = {minimal_document()},
                     .meeting_minutes = {full_minute()}};
  // Joined from the texts of the single records, so this checks only the nesting: the names and
  // order of the sections, the brackets and the commas.
  const std::string expected =
      "{\"trust\":" + text_of(full.trust) + ",\"beneficiaries\":[" + text_of(full_beneficiary()) + "," +
      text_of(minimal_beneficiary()) + "],\"trustees\":[" + text_of(full_trustee()) + "],\"grantors\":[" +
      text_of(full_grantor()) + "],\"representatives\":[" + text_of(full_representative()) +
      "],\"trust_protectors\":[" + text_of(minimal_protector()) + "],\"assets\":[" + text_of(full_asset()) +
      "],\"documents\":[" + text_of(minimal_document()) + "],\"meeting_minutes\":[" + text_of(full_minute()) + "]}";
  EXPECT_EQ(text_of(full), expected);
  // The parser gives a second opinion on the assembled text. accept() reports invalid JSON by
  // returning false and does not throw.
  EXPECT_TRUE(nlohmann::json::accept(text_of(full)));
}

// ---- readers -------------------------------------------------------------------------------

template <class R>
struct Sample;

// Each specialization of Sample tells the typed reader tests what they need to know about one
// record. The primary template is declared but not defined, so adding a type to ReadableRecords
// without a specialization fails to compile.
template <>
struct Sample<Asset> {
  static Asset full() { return full_asset(); }
  static Asset minimal() { return minimal_asset(); }
  // Names one optional string field for tests that replace, empty or corrupt a value. It must be
  // the same field that set_personal assigns, because one test changes the tree through this key
  // and the expected record through the setter.
  static constexpr std::string_view kPersonalKey = "account_number";
  static void set_personal(Asset& r, std::string v) { r.account_number = std::move(v); }
  // These are the keys that the reader refuses to do without. They must match the fields set by
  // the minimal sample: one test copies only these into a new object and expects exactly that
  // sample back.
  static Keys required() { return {"id", "trust_id", "name"}; }
};
template <>
struct Sample<Trustee> {
  static Trustee full() { return full_trustee(); }
  static Trustee minimal() { return minimal_trustee(); }
  static constexpr std::string_view kPersonalKey = "compensation";
  static void set_personal(Trustee& r, std::string v) { r.compensation = std::move(v); }
  static Keys required() { return {"id", "trust_id", "name"}; }
};
template <>
struct Sample<Representative> {
  static Representative full() { return full_representative(); }
  static Representative minimal() { return minimal_representative(); }
  static constexpr std::string_view kPersonalKey = "authority";
  static void set_personal(Representative& r, std::string v) { r.authority = std::move(v); }
  static Keys required() { return {"id", "trust_id", "name"}; }
};
template <>
struct Sample<Beneficiary> {
  static Beneficiary full() { return full_beneficiary(); }
  static Beneficiary minimal() { return minimal_beneficiary(); }
  static constexpr std::string_view kPersonalKey = "date_of_birth";
  static void set_personal(Beneficiary& r, std::string v) { r.date_of_birth = std::move(v); }
  static Keys required() { return {"id", "trust_id", "name"}; }
};
template <>
struct Sample<TrustProtector> {
  static TrustProtector full() { return full_protector(); }
  static TrustProtector minimal() { return minimal_protector(); }
  static constexpr std::string_view kPersonalKey = "phone";
  static void set_personal(TrustProtector& r, std::string v) { r.phone = std::move(v); }
  // There is no name in this list, as a protector without one is accepted. Adding it would fail
  // the test that removes each required key, since the reader would succeed, and the writer gives
  // null for it in the minimal sample.
  static Keys required() { return {"id", "trust_id"}; }
};
template <>
struct Sample<Grantor> {
  static Grantor full() { return full_grantor(); }
  static Grantor minimal() { return minimal_grantor(); }
  static constexpr std::string_view kPersonalKey = "address";
  static void set_personal(Grantor& r, std::string v) { r.address = std::move(v); }
  static Keys required() { return {"id", "trust_id", "name"}; }
};
template <>
struct Sample<GrantorVersion> {
  static GrantorVersion full() { return full_grantor_version(); }
  static GrantorVersion minimal() { return minimal_grantor_version(); }
  static constexpr std::string_view kPersonalKey = "email";
  static void set_personal(GrantorVersion& r, std::string v) { r.email = std::move(v); }
  // version is the one required key here that is not a string, so the tests for missing and null
  // fields also run on an integer.
  static Keys required() { return {"id", "grantor_id", "version", "created_at"}; }
};

template <class R>
class RecordReader : public ::testing::Test {};
using ReadableRecords =
    ::testing::Types<Asset, Trustee, Representative, Beneficiary, TrustProtector, Grantor, GrantorVersion>;
// Runs every TYPED_TEST below once for each listed type, with TypeParam standing for the record
// and Sample<TypeParam> supplying its data.
TYPED_TEST_SUITE(RecordReader, ReadableRecords);

TYPED_TEST(RecordReader, ReadsBackWhatItsWriterWrote) {
  using S = Sample<TypeParam>;
  // The full sample shows that set values survive, and the minimal one that the nulls written for
  // unset fields are read back as absent.
  for (const TypeParam& record : {S::full(), S::minimal()}) {
    auto back = record_from_json_value<TypeParam>(to_json_value(record));
    // The assertion ends the test when reading failed, so the result is not dereferenced without a
    // value. The reader's error text goes into the failure message.
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, record) << text_of(record);
    EXPECT_EQ(text_of(*back), text_of(record));
  }
}

TYPED_TEST(RecordReader, KeepsAStringReplacedInTheTree) {
  using S = Sample<TypeParam>;
  const std::string decrypted = "decrypted \xE2\x9C\x93 text";
  auto tree = to_json_value(S::full());
  // Changes one string between writing and reading, then makes the same change to a fresh record
  // through the setter. Equality shows that the new text arrives complete, including its
  // multi-byte character, and that no other field was disturbed.
  tree[std::string(S::kPersonalKey)] = decrypted;
  auto back = record_from_json_value<TypeParam>(std::move(tree));
  ASSERT_TRUE(back) << back.error();
  TypeParam expected = S::full();
  S::set_personal(expected, decrypted);
  EXPECT_EQ(*back, expected);
}

TYPED_TEST(RecordReader, MissingOrNullOptionalsAndUnknownKeysReadAsAbsent) {
  using S = Sample<TypeParam>;
  const auto written = to_json_value(S::minimal());
  nlohmann::json only_required = nlohmann::json::object();
  // Copies only the required members, so the optional keys are missing altogether. The round-trip
  // test covers the other case, where they are present as null, and both must give the same
  // record.
  for (const auto& key : S::required()) only_required[key] = written.at(key);
  only_required["not_a_field"] = nlohmann::json::array({1, 2});
  // Had "ID" been matched to id, its number would be the wrong kind for a string field and reading
  // would fail. Success shows that the key is ignored like the unknown one above.
  only_required["ID"] = 5;  // keys match case-sensitively
  auto back = record_from_json_value<TypeParam>(only_required);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, S::minimal());
}

TYPED_TEST(RecordReader, EmptyStringsStayEmptyStrings) {
  using S = Sample<TypeParam>;
  TypeParam record = S::minimal();
  // Sets an optional field to an empty string, which is a value and must not be turned into absent
  // on the way out or back. The comparison would fail if it were, as the two states are not equal.
  S::set_personal(record, "");
  auto back = record_from_json_value<TypeParam>(to_json_value(record));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, record);
}

TYPED_TEST(RecordReader, FailsWithoutARequiredFieldOrOnAWrongKind) {
  using S = Sample<TypeParam>;
  const auto written = to_json_value(S::full());
  for (const auto& key : S::required()) {
    // Each round damages its own copy of the complete tree, so exactly one key is wrong at a time
    // and a failure can be put down to that key.
    auto missing = written;
    missing.erase(key);
    auto result = record_from_json_value<TypeParam>(missing);
    ASSERT_FALSE(result) << key;
    // The message must quote the missing key. A mere failure would not be enough, since the reader
    // could have refused the tree for some other reason.
    EXPECT_NE(result.error().find("missing field \"" + key + "\""), std::string::npos) << result.error();

    auto null_value = written;
    // A required field must have a value, so null is refused there even though the same null in an
    // optional field means absent.
    null_value[key] = nullptr;
    EXPECT_FALSE(record_from_json_value<TypeParam>(null_value)) << key;
  }
  auto wrong_kind = written;
  // An optional field may be missing or null, but a value of the wrong kind is an error and is not
  // quietly dropped. The message has to name the field so that the cause can be found.
  wrong_kind[std::string(S::kPersonalKey)] = 42;
  auto result = record_from_json_value<TypeParam>(wrong_kind);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find(S::kPersonalKey), std::string::npos) << result.error();

  // The top level must be an object. An empty array and null are refused outright and are not
  // taken as a record with no fields.
  for (const auto& not_object : {nlohmann::json::array(), nlohmann::json("text"), nlohmann::json(nullptr)})
    EXPECT_FALSE(record_from_json_value<TypeParam>(not_object)) << not_object.dump();
}

TEST(RecordReaderKinds, FloatsReadFromFloatsAndIntegers) {
  Asset asset = minimal_asset();
  asset.value = 5.0;
  auto back = record_from_json_value<Asset>(to_json_value(asset));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, 5.0);
  EXPECT_NE(text_of(*back).find(R"("value":5.0,)"), std::string::npos);

  auto tree = to_json_value(asset);
  // JSON producers may write a whole amount without a decimal point, so the integer 150000 is
  // accepted and becomes 150000.0. When written again it has the float form, so the text changes
  // while the value stays the same.
  tree["value"] = 150000;  // an integer number is taken as the nearest float
  back = record_from_json_value<Asset>(tree);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, 150000.0);
  EXPECT_NE(text_of(*back).find(R"("value":150000.0,)"), std::string::npos);

  // Conversion stops at numbers: digits inside a string are not parsed.
  tree["value"] = "150000";
  EXPECT_FALSE(record_from_json_value<Asset>(tree));
}

TEST(RecordReaderKinds, BooleansAndIntegersKeepTheirValues) {
  Beneficiary b = minimal_beneficiary();
  b.is_primary = false;
  auto back = record_from_json_value<Beneficiary>(to_json_value(b));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->is_primary, std::optional<bool>(false));
  auto tree = to_json_value(b);
  // Booleans are not read from numbers, so 0 is refused and not taken as false.
  tree["is_primary"] = 0;
  EXPECT_FALSE(record_from_json_value<Beneficiary>(tree));

  // Pairs each input with the value expected, or with nullopt where reading must fail. The field
  // holds 32 bits, so its two limits are accepted and the numbers one step beyond, 2147483648 and
  // -2147483649, are refused instead of wrapping. The largest unsigned 64-bit number is included
  // because a careless cast would turn it into -1. A float is refused even when it is whole, as
  // with 2.0.
  const std::pair<nlohmann::json, std::optional<std::int32_t>> versions[] = {
      {nlohmann::json(-3), -3},
      {nlohmann::json(0), 0},
      {nlohmann::json(std::numeric_limits<std::int32_t>::max()), std::numeric_limits<std::int32_t>::max()},
      {nlohmann::json(std::numeric_limits<std::int32_t>::min()), std::numeric_limits<std::int32_t>::min()},
      {nlohmann::json(2147483648LL), std::nullopt},
      {nlohmann::json(-2147483649LL), std::nullopt},
      {nlohmann::json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
      {nlohmann::json(2.0), std::nullopt},
      {nlohmann::json("2"), std::nullopt},
  };
  for (const auto& [value, expected] : versions) {
    auto gv = to_json_value(minimal_grantor_version());
    gv["version"] = value;
    auto read = record_from_json_value<GrantorVersion>(gv);
    // Asserting that both sides agree on having a value makes it valid to dereference the result
    // below whenever a number was expected.
    ASSERT_EQ(read.has_value(), expected.has_value()) << value.dump();
    if (expected) {
      EXPECT_EQ(read->version, *expected);
    }
  }
}

// The pretty form printed straight from the fields is the pretty print of the value tree, at any
// depth: keys in the tree's order, nulls, escapes, booleans, floats and signed integers alike.
template <class R>
void expect_pretty_as_tree(const R& record) {
  // Runs at the outermost level and again at a starting depth of 3, so that an indent which is
  // right only at the top level does not pass.
  for (int depth : {0, 3}) {
    std::string direct, tree;
    JsonPrettyWriter direct_out(direct, depth), tree_out(tree, depth);
    // The first call prints straight from the record's fields. The second builds the tree and
    // prints that, serving as the reference, so no expected text is typed out and the check
    // follows any change made to both forms.
    record_fields::write_pretty(direct_out, record);
    tree_out.value(record_fields::write_tree(record));
    EXPECT_EQ(direct, tree);
  }
}

TEST(Records, PrettyFormIsTheTreesPrettyPrint) {
  Trust trust;
  trust.id = "t-1";
  // Combines a quote, a newline and a non-ASCII letter in one string, so that both printers must
  // agree on what they escape and what they pass through.
  trust.name = "The \"Quote\" Trust\n\u00e9";
  trust.type = "living";
  trust.terms = "Article\tI";
  trust.is_encrypted = true;
  trust.terms_notarized = false;
  expect_pretty_as_tree(trust);
  // A default record has its optional fields unset, so this compares how the two forms print null
  // and empty strings.
  expect_pretty_as_tree(Trust{});

  Beneficiary beneficiary;
  beneficiary.name = "Ann";
  beneficiary.percentage = 12.5;
  beneficiary.is_primary = true;
  expect_pretty_as_tree(beneficiary);
  // Infinity must turn into null in the direct form as well, where no tree stands between the
  // field and the printer to make that change.
  beneficiary.percentage = std::numeric_limits<double>::infinity();
  expect_pretty_as_tree(beneficiary);

  // MeetingMinute has no to_json_value, yet record_fields::write_tree still builds its tree, so
  // the comparison works for it too. One positive count, one negative and one left unset cover the
  // signed integers.
  MeetingMinute minute;
  minute.votes_for = 3;
  minute.votes_against = -2;
  expect_pretty_as_tree(minute);
}

}  // namespace
}  // namespace brindlemar
