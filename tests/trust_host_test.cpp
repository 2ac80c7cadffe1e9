// The trust and entity commands end to end through build/brindlemar-host, with the database
// file looked at directly through a second connection.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/statement.h"
#include "services/terms_service/terms_origin.h"
#include "support/host_process.h"
#include "support/test_db.h"

using brindlemar::testing::HostProcess;
using brindlemar::testing::TempDir;
using nlohmann::json;

namespace brindlemar {
namespace {

// The reply's value exactly as the host printed it.
std::string value_text(const std::string& line) {
  // The value has to be the last member of the reply: everything after this prefix is taken except
  // the final brace, so a reply ending in "value":[1]} gives [1]. Working on the text keeps the
  // order of members and forms such as 50.0, which a comparison of parsed values would not check.
  const std::string ok = "\"ok\":true,\"value\":";
  const auto at = line.find(ok);
  EXPECT_NE(at, std::string::npos) << line;
  // The expectation above records a failure without stopping, so the missing prefix must be
  // handled before the position is used.
  if (at == std::string::npos) return {};
  return line.substr(at + ok.size(), line.size() - at - ok.size() - 1);
}

// Runs one host process on a fresh directory and keeps a second connection to the same database
// file. Commands go through the host, while sql and text bypass it to set up or inspect columns
// directly.
class HostSession {
 public:
  HostSession() : host_(dir_.path()) {
    // The host opens (and so creates) the file; a second connection then shares it.
    EXPECT_TRUE(host_.request("get_trusts")["ok"]);
    auto db = open_database(dir_.path() / "brindlemar.db");
    // The fatal gtest assertions cannot be used in a constructor, so a failed open is thrown and
    // fails the test that way.
    if (!db) throw std::runtime_error(db.error());
    side_ = std::move(*db);
  }

  json ok(std::string_view cmd, const json& args = json::object()) { return host_.value(cmd, args); }
  std::string error(std::string_view cmd, const json& args) { return host_.error(cmd, args); }
  // Sends the arguments as ready-made text, for payloads that the test would rather not build as a
  // JSON value first. A refusal without a message comes back as an empty string.
  std::string error_text(std::string_view cmd, std::string_view args_text) {
    const json reply = json::parse(host_.request_line_text(cmd, args_text));
    EXPECT_FALSE(reply["ok"]) << cmd << ": " << reply.dump();
    return reply.value("error", "");
  }
  std::string raw(std::string_view cmd, const json& args) { return value_text(host_.request_line(cmd, args)); }

  // The parameters fill ?1, ?2 and so on in order. A failed statement ends only this helper, with
  // the failure recorded; the calling test goes on.
  void sql(const std::string& text, std::initializer_list<std::string_view> params = {}) {
    auto guard = side_->lock();
    auto done = execute_sql(guard->conn(), text, params);
    ASSERT_TRUE(done) << text << ": " << done.error();
  }
  // Returns the first column of the first row. No row, a failed step, a failed read and a stored
  // NULL all come back as nullopt, so a caller cannot tell them apart.
  std::optional<std::string> text(const std::string& query, std::string_view param) {
    auto guard = side_->lock();
    auto stmt = Statement::prepare(guard->conn(), query);
    EXPECT_TRUE(stmt && stmt->bind_text(1, param));
    auto row = stmt->step();
    if (!row || *row != StepResult::Row) return std::nullopt;
    auto value = stmt->optional_text(0);
    return value ? *value : std::nullopt;
  }

 private:
  // Members are destroyed in reverse order: the second connection closes first, then the host
  // goes, and the directory is removed last, once both are done with the file.
  TempDir dir_;
  HostProcess host_;
  std::unique_ptr<Database> side_;
};

// One row of the table that drives the create, update, delete and audit checks. The name is a
// separate argument on creation but part of the data on an update.
struct KindCase {
  std::string key;
  std::string name;
  json create_data;
  json update_data;
  std::string list;  // TrustEntities member
};

TEST(TrustHost, EveryKindCreatedListedUpdatedAndDeletedWithAuditAndTerms) {
  HostSession s;
  const std::string trust = s.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}, {"state", "CA"}})["id"];

  // The order matters, since the ids and the audit entries below are matched to these rows by
  // position. Some member names differ between commands on purpose: an asset is created with
  // "type" and updated with "asset_type", and a document's "type" is listed as "doc_type". The
  // "meeting_name" must have no effect, because the listing shows the name "Annual".
  const std::vector<KindCase> kinds = {
      {"beneficiary",
       "Ben",
       {{"relationship", "son"}, {"percentage", 50}, {"is_primary", true}, {"email", "b@x.org"}},
       {{"name", "Ben J"}, {"percentage", 25}, {"is_primary", false}, {"conditions", "at 25"}},
       "beneficiaries"},
      {"trustee",
       "Tina",
       {{"role", "primary"}, {"compensation", "1%"}},
       {{"name", "Tina"}, {"role", "successor"}, {"compensation", "2%"}, {"successor_for", "x"}},
       "trustees"},
      {"grantor", "Gus", {{"address", "1 Main St"}}, {{"name", "Gus"}, {"address", "2 Main St"}}, "grantors"},
      {"representative",
       "Rita",
       {{"authority", "full"}},
       {{"name", "Rita"}, {"authority", "limited"}},
       "representatives"},
      {"trust_protector",
       "Pat",
       {{"powers", "veto"}},
       {{"name", "Pat"}, {"powers", "remove trustee"}},
       "trust_protectors"},
      {"asset",
       "House",
       {{"type", "real_estate"}, {"value", 250000}, {"account_number", "123"}},
       {{"name", "House"}, {"asset_type", "real_estate"}, {"value", 300000.5}},
       "assets"},
      {"document",
       "Deed",
       {{"type", "deed"}, {"file_path", "/docs/deed.pdf"}, {"is_notarized", false}},
       {{"name", "Deed (signed)"}, {"is_notarized", true}},
       "documents"},
      {"meeting_minute",
       "Annual",
       {{"meeting_date", "2024-03-01"}, {"votes_for", 3}, {"meeting_name", "ignored"}},
       {{"name", ""}, {"meeting_date", "2024-03-02"}, {"votes_for", 4}},
       "meeting_minutes"},
  };

  // Each change rebuilds terms that are still as the clauses assembled them (here an older
  // assembly, its digest kept with it) while auto_regenerate is 1.
  const std::string stale = "older assembly";
  // Stored next to the text, this digest is what lets the host recognise it as assembled, so both
  // have to be written together.
  const std::string stale_digest = assembled_terms_digest(stale);
  // Puts the stale text back, runs one change and tells whether the terms were rebuilt. Being
  // different is not enough: the new text must still hold "{{" placeholders and must not contain
  // "Family", the trust's name, which shows that the clauses are stored unfilled.
  const auto terms_regenerated_by = [&](auto&& change) {
    s.sql("UPDATE trusts SET terms = ?2, terms_assembled_digest = ?3 WHERE id = ?1", {trust, stale, stale_digest});
    change();
    const auto terms = s.text("SELECT terms FROM trusts WHERE id = ?1", trust);
    return terms && *terms != stale && terms->find("Family") == std::string::npos &&
           terms->find("{{") != std::string::npos;
  };

  std::vector<std::string> ids;
  for (const KindCase& k : kinds) {
    std::string id;
    // The id leaves through the capture, because the helper's own result is only whether the terms
    // were rebuilt.
    EXPECT_TRUE(terms_regenerated_by([&] {
      id =
          s.ok("create_entity", {{"entityType", k.key}, {"trustId", trust}, {"name", k.name}, {"data", k.create_data}});
    })) << k.key;
    ids.push_back(id);
  }

  // The exact text form of the listing.
  const std::string listed = s.raw("get_entities", {{"trustId", trust}});
  const json entities = json::parse(listed);
  // Each list holds exactly one entry at this point; an empty list would throw here instead of
  // comparing wrongly.
  const auto only = [&](const std::string& list) { return entities[list].at(0); };
  const auto at = [&](const std::string& list) { return std::string(only(list)["created_at"]); };
  // Read only after all the creations, so that it matches the trust embedded in the listing, whose
  // terms have been rebuilt by then.
  const std::string trust_text = s.raw("get_trust", {{"id", trust}});
  // Doubled braces stand for literal ones in a format string, and each single pair takes the next
  // argument. The same creation time is passed twice per entity, so a new row must have equal
  // created_at and updated_at. The text also fixes number forms: a percentage sent as 50 is listed
  // as 50.0, while votes_for stays 3. Members that were not sent must appear as null rather than
  // be left out.
  const std::string expected = fmt::format(
      R"({{"trust":{},)"
      R"("beneficiaries":[{{"id":"{}","trust_id":"{}","name":"Ben","relationship":"son","date_of_birth":null,"address":null,"city":null,"state":null,"zip":null,"email":"b@x.org","phone":null,"percentage":50.0,"is_primary":true,"conditions":null,"created_at":"{}","updated_at":"{}"}}],)"
      R"("trustees":[{{"id":"{}","trust_id":"{}","name":"Tina","role":"primary","date_of_birth":null,"address":null,"city":null,"state":null,"zip":null,"email":null,"phone":null,"powers":null,"compensation":"1%","successor_for":null,"created_at":"{}","updated_at":"{}"}}],)"
      R"("grantors":[{{"id":"{}","trust_id":"{}","name":"Gus","address":"1 Main St","city":null,"state":null,"zip":null,"email":null,"phone":null,"conditions":null,"created_at":"{}","updated_at":"{}"}}],)"
      R"("representatives":[{{"id":"{}","trust_id":"{}","name":"Rita","role":null,"phone":null,"email":null,"address":null,"city":null,"state":null,"zip":null,"authority":"full","created_at":"{}","updated_at":"{}"}}],)"
      R"("trust_protectors":[{{"id":"{}","trust_id":"{}","name":"Pat","role":null,"phone":null,"email":null,"address":null,"city":null,"state":null,"zip":null,"contact":null,"powers":"veto","conditions":null,"created_at":"{}","updated_at":"{}"}}],)"
      R"("assets":[{{"id":"{}","trust_id":"{}","name":"House","asset_type":"real_estate","description":null,"value":250000.0,"account_number":"123","institution":null,"location":null,"allocated_to":null,"notes":null,"address":null,"city":null,"state":null,"zip":null,"created_at":"{}","updated_at":"{}"}}],)"
      R"("documents":[{{"id":"{}","trust_id":"{}","name":"Deed","doc_type":"deed","file_path":"/docs/deed.pdf","file_hash":null,"is_notarized":false,"notarization_date":null,"notarization_doc":null,"created_at":"{}","updated_at":"{}"}}],)"
      R"("meeting_minutes":[{{"id":"{}","trust_id":"{}","name":"Annual","meeting_date":"2024-03-01","meeting_time":null,"meeting_type":null,"location":null,"attendees":null,"agenda":null,"discussion":null,"decisions":null,"votes_for":3,"votes_against":null,"votes_abstain":null,"action_items":null,"next_meeting_date":null,"conducted_by":null,"notes":null,"created_at":"{}","updated_at":"{}"}}]}})",
      trust_text, ids[0], trust, at("beneficiaries"), at("beneficiaries"), ids[1], trust, at("trustees"),
      at("trustees"), ids[2], trust, at("grantors"), at("grantors"), ids[3], trust, at("representatives"),
      at("representatives"), ids[4], trust, at("trust_protectors"), at("trust_protectors"), ids[5], trust, at("assets"),
      at("assets"), ids[6], trust, at("documents"), at("documents"), ids[7], trust, at("meeting_minutes"),
      at("meeting_minutes"));
  EXPECT_EQ(listed, expected);

  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // An update answers with the id of the entity it changed, and must rebuild the terms just as a
    // creation does.
    EXPECT_TRUE(terms_regenerated_by([&] {
      EXPECT_EQ(
          s.ok("update_entity",
               {{"entityType", kinds[i].key}, {"id", ids[i]}, {"trustId", trust}, {"data", kinds[i].update_data}}),
          ids[i]);
    })) << kinds[i].key;
  }
  const json updated = s.ok("get_entities", {{"trustId", trust}});
  EXPECT_EQ(updated["beneficiaries"][0]["is_primary"], false);
  EXPECT_EQ(updated["beneficiaries"][0]["conditions"], "at 25");
  EXPECT_EQ(updated["beneficiaries"][0]["percentage"], 25.0);
  EXPECT_EQ(updated["trustees"][0]["compensation"], "2%");
  EXPECT_EQ(updated["trustees"][0]["successor_for"], "x");
  EXPECT_EQ(updated["assets"][0]["value"], 300000.5);
  // The page's document edit sends only the name and the flag: type and path are kept.
  EXPECT_EQ(updated["documents"][0]["name"], "Deed (signed)");
  EXPECT_EQ(updated["documents"][0]["doc_type"], "deed");
  EXPECT_EQ(updated["documents"][0]["file_path"], "/docs/deed.pdf");
  EXPECT_EQ(updated["documents"][0]["is_notarized"], true);
  EXPECT_EQ(updated["meeting_minutes"][0]["name"], "Annual");  // an empty name keeps the stored one
  EXPECT_EQ(updated["meeting_minutes"][0]["votes_for"], 4);

  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_TRUE(terms_regenerated_by([&] {
      EXPECT_TRUE(s.ok("delete_entity", {{"entityType", kinds[i].key}, {"id", ids[i]}, {"trustId", trust}}).is_null());
    })) << kinds[i].key;
  }
  const json emptied = s.ok("get_entities", {{"trustId", trust}});
  // A kind without entries is still listed, as an empty array and not as null or a missing member.
  for (const KindCase& k : kinds) EXPECT_EQ(emptied[k.list], json::array()) << k.list;

  // The audit log, oldest first.
  std::vector<std::string> expected_audit = {"create trust Created trust: Family"};
  // Creating the grantor also records a version of the grantors, and that entry comes before the
  // grantor's own.
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].key == "grantor") expected_audit.push_back("create grantor_version Created grantor version 1");
    expected_audit.push_back(fmt::format("create {} Created {}: {}", kinds[i].key, kinds[i].key, kinds[i].name));
  }
  // The update of the grantor records version 2, again ahead of its own entry. Update entries name
  // the entity by id, where creation entries use its name.
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].key == "grantor") expected_audit.push_back("create grantor_version Created grantor version 2");
    expected_audit.push_back(fmt::format("update {} Updated {}: {}", kinds[i].key, kinds[i].key, ids[i]));
  }
  // Deleting the grantor records no further version, so there are only the eight plain entries.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    expected_audit.push_back(fmt::format("delete {} Deleted {}: {}", kinds[i].key, kinds[i].key, ids[i]));
  // The expected list has 27 entries: 1 for the trust, 8 for each of the three rounds and 2
  // grantor versions. The limit is far above that, so nothing is cut off.
  const json audit = s.ok("get_audit_logs", {{"trustId", trust}, {"limit", 1000}});
  std::vector<std::string> actual;
  // The log arrives newest first and is walked backwards. The comparison is exact, so it also
  // shows that rebuilding the terms leaves no entry of its own.
  for (auto it = audit.rbegin(); it != audit.rend(); ++it)
    actual.push_back(fmt::format("{} {} {}", (*it)["action"].get<std::string>(),
                                 (*it)["entity_type"].get<std::string>(), (*it)["details"].get<std::string>()));
  EXPECT_EQ(actual, expected_audit);

  // With auto_regenerate 0 (set outside the program; the settings key plays no part) the
  // terms stay as they are.
  s.sql("UPDATE trusts SET auto_regenerate = 0 WHERE id = ?1", {trust});
  EXPECT_FALSE(terms_regenerated_by([&] {
    s.ok("create_entity", {{"entityType", "trustee"}, {"trustId", trust}, {"name", "T2"}, {"data", json::object()}});
  }));
  // A column without a value counts as on; only an explicit 0 turned the rebuilding off above.
  s.sql("UPDATE trusts SET auto_regenerate = NULL WHERE id = ?1", {trust});
  EXPECT_TRUE(terms_regenerated_by([&] {
    s.ok("create_entity", {{"entityType", "trustee"}, {"trustId", trust}, {"name", "T3"}, {"data", json::object()}});
  }));
  // The two settings now disagree, and the column decides: the false in the JSON settings does not
  // stop the rebuild.
  s.sql("UPDATE trusts SET auto_regenerate = 1, trust_settings = '{\"auto_regenerate\":false}' WHERE id = ?1", {trust});
  EXPECT_TRUE(terms_regenerated_by([&] {
    s.ok("create_entity", {{"entityType", "trustee"}, {"trustId", trust}, {"name", "T4"}, {"data", json::object()}});
  }));
}

TEST(TrustHost, DeepAndHugeDataAreAnsweredWithoutACrash) {
  HostSession s;
  const std::string trust = s.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
  // Wraps a string in the given number of objects, so a depth of 2 gives {"n":{"n":"leaf"}}.
  // Moving the inner value avoids copying the whole nest again at each level.
  const auto nested = [](int depth) {
    json value = "leaf";
    for (int i = 0; i < depth; ++i) {
      json outer = json::object();
      outer["n"] = std::move(value);
      value = std::move(outer);
    }
    return value;
  };
  // Within the payload's nesting limit the extra member is ignored; far beyond it the request
  // is refused before any command runs.
  EXPECT_TRUE(s.ok("create_entity", {{"entityType", "grantor"},
                                     {"trustId", trust},
                                     {"name", "G"},
                                     {"data", {{"address", nested(100)}, {"extra", nested(120)}}}})
                  .is_string());
  // Written as text, so that the test need not build or print a value of this depth itself. The
  // 5000 closing braces match the nested objects, and the last two close the data and the
  // arguments.
  std::string deep = R"({"entityType":"grantor","trustId":")" + trust + R"(","name":"G","data":{"extra":)";
  for (int i = 0; i < 5000; ++i) deep += R"({"n":)";
  deep += R"("leaf")" + std::string(5000, '}') + "}}";
  const std::string refused = s.error_text("create_entity", deep);
  // Checking the wording shows that the depth was the reason, and not some other error in the
  // request.
  EXPECT_NE(refused.find("nested more than"), std::string::npos) << refused;
  // One mebibyte, sent three times over, makes a single request line of more than 3 MB.
  const std::string huge(1 << 20, 'z');
  EXPECT_TRUE(s.ok("create_entity", {{"entityType", "document"},
                                     {"trustId", trust},
                                     {"name", huge},
                                     {"data", {{"type", huge}, {"file_path", huge}}}})
                  .is_string());
  const json listed = s.ok("get_entities", {{"trustId", trust}});
  // The refused request asked for a grantor too, so a count of one shows that it stored nothing.
  EXPECT_EQ(listed["grantors"].size(), 1u);
  // An object where text is expected is stored as no value, and the creation still succeeds.
  EXPECT_EQ(listed["grantors"][0]["address"], nullptr);
  // The long text must come back whole, neither cut nor refused.
  EXPECT_EQ(listed["documents"][0]["doc_type"], huge);
}

}  // namespace
}  // namespace brindlemar
