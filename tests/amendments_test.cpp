// Amendments with their clauses and signatures, amendment clauses in the terms and their
// promotion, and terms versions, called through the bridge as the page calls them; the stored
// rows are looked at through the app's own connection, and faults are injected with triggers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "services/amendment_service/clauses_in_terms.h"
#include "services/terms_service/assemble_terms.h"
#include "support/sqlite_file.h"
#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

// The keys of a JSON object in the order its text has them.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  // ordered_json keeps keys in the order of the text. The plain json type sorts them, which would
  // hide the very difference these helpers are there to show.
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}
std::vector<std::string> keys_of(const std::string& text) { return keys_of(nlohmann::ordered_json::parse(text)); }
// The keys of the first object of a JSON array text.
std::vector<std::string> first_keys_of(const std::string& text) {
  // The parsed array is a temporary that lasts until the return expression is finished, long
  // enough for keys_of to copy the names out of its first element.
  return keys_of(nlohmann::ordered_json::parse(text)[0]);
}

// Creation replies have their keys in alphabetical order, while the list gives the same eight
// names in the field order below. The two constants keep those forms apart.
const std::vector<std::string> kAmendmentSortedKeys = {"created_at", "description", "effective_date", "id",
                                                       "name",       "status",      "trust_id",       "updated_at"};
const std::vector<std::string> kAmendmentFieldKeys = {
    "id", "trust_id", "name", "description", "effective_date", "status", "created_at", "updated_at"};

// The helpers create rows through the commands and return the new ids, so a test can go on to
// damage or inspect the same rows with the inherited sql, count and cell. In the expectations
// below, cell answers a value with its storage type in front, such as "integer:1".
class Amendments : public testing::TrustFixture {
 protected:
  // The content of a reply that is a JSON string holding JSON text.
  std::string inner_text(std::string_view command, const json& args) {
    Reply reply = app_.call(command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.text;
    // The failure is already recorded, so the error text is not parsed as if it were a reply. The
    // caller gets an empty string, which is not valid JSON either.
    if (!reply.ok) return {};
    return json::parse(reply.text).get<std::string>();
  }

  // An empty trust argument stands for the fixture's own trust.
  std::string amendment(const std::string& name, const std::string& trust = "") {
    return app_.ok("create_amendment", {{"trustId", trust.empty() ? trust_ : trust}, {"name", name}})["id"];
  }

  // Clauses start outside the terms unless the caller asks otherwise, so tests of the assembled
  // terms must pass true or toggle the clause.
  std::string clause(const std::string& amendment_id, const std::string& text, bool included = false) {
    return app_.ok("add_amendment_clause", {{"amendmentId", amendment_id},
                                            {"clauseId", ""},
                                            {"action", "add"},
                                            {"originalText", nullptr},
                                            {"newText", text},
                                            {"isIncludedInTerms", included}})["id"];
  }

  std::string signature(const std::string& amendment_id, const std::string& signer) {
    return app_.ok("add_amendment_signature", {{"amendmentId", amendment_id},
                                               {"signerName", signer},
                                               {"signerType", "grantor"},
                                               {"signedDate", "2024-05-01"},
                                               {"notes", nullptr}})["id"];
  }

  // Packs three counts into one number: hundreds for the amendment row, tens for its clauses,
  // units for its signatures. One amendment with two clauses and one signature gives 121. This
  // reads clearly only while there are fewer than ten of each.
  std::int64_t rows_of(const std::string& amendment_id) {
    return count(
        "SELECT (SELECT COUNT(*) FROM amendments WHERE id = ?1) * 100 + "
        "(SELECT COUNT(*) FROM amendment_clauses WHERE amendment_id = ?1) * 10 + "
        "(SELECT COUNT(*) FROM amendment_signatures WHERE amendment_id = ?1)",
        amendment_id);
  }

  // Assembles the terms straight from the tables, without a command and without storing the
  // result. Placeholders such as {{TRUSTEE_NAME}} are still in the text at this stage. The guard
  // holds the connection until the function returns.
  std::string raw_terms() {
    auto guard = app_.db().lock();
    auto terms = assemble_terms(guard->conn(), trust_);
    EXPECT_TRUE(terms) << terms.error();
    return terms ? *terms : std::string();
  }
};

TEST_F(Amendments, CreatedAmendmentAnswersSortedKeysListsInFieldOrderAndDetailHoldsIt) {
  // The description is sent as null and the effective date is left out. Both have to come back as
  // null.
  Reply created = app_.call("create_amendment", {{"trustId", trust_}, {"name", "First"}, {"description", nullptr}});
  ASSERT_TRUE(created.ok) << created.text;
  EXPECT_EQ(keys_of(created.text), kAmendmentSortedKeys);
  const json value = json::parse(created.text);
  EXPECT_EQ(value["status"], "draft");
  EXPECT_EQ(value["trust_id"], trust_);
  EXPECT_EQ(value["name"], "First");
  EXPECT_TRUE(value["description"].is_null());
  EXPECT_TRUE(value["effective_date"].is_null());
  EXPECT_TRUE(value["updated_at"].is_null());
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(value["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(cell("SELECT created_at AS v FROM amendments WHERE id = ?1", value["id"].get<std::string>()),
            "text:" + value["created_at"].get<std::string>());

  const std::string listed = inner_text("get_amendments", {{"trustId", trust_}});
  ASSERT_EQ(json::parse(listed).size(), 1u);
  EXPECT_EQ(first_keys_of(listed), kAmendmentFieldKeys);
  // Comparing parsed values ignores key order, so the listed entry must equal the created one even
  // though their texts order the keys differently.
  EXPECT_EQ(json::parse(listed)[0], value);

  // The detail carries the creation's own object, compact and sorted.
  EXPECT_EQ(inner_text("get_amendment_detail", {{"amendmentId", value["id"]}}),
            "{\"amendment\":" + created.text + ",\"clauses\":[],\"signatures\":[]}");

  // Texts are stored as sent: an empty name, and optional values given.
  const json empty = app_.ok(
      "create_amendment", {{"trustId", trust_}, {"name", ""}, {"description", "why"}, {"effectiveDate", "2024-06-01"}});
  EXPECT_EQ(empty["name"], "");
  // In SQL, joining anything with NULL gives NULL, so this one string also proves that none of the
  // four columns is NULL. The two bars side by side are the empty name.
  EXPECT_EQ(cell("SELECT description || '|' || effective_date || '|' || name || '|' || status AS v FROM amendments "
                 "WHERE id = ?1",
                 empty["id"].get<std::string>()),
            "text:why|2024-06-01||draft");
}

TEST_F(Amendments, RefusedCreationStoresNothing) {
  struct Case {
    json args;
    std::string error_start;
  };
  // The first case gets as far as the database and fails on the foreign key. The other two are
  // refused while the arguments are decoded, one for a missing name and one for a number where
  // text belongs.
  const std::vector<Case> cases = {
      {{{"trustId", "no-such-trust"}, {"name", "A"}}, "FOREIGN KEY constraint failed"},
      {{{"trustId", trust_}}, "invalid args `name` for command `create_amendment`"},
      {{{"trustId", trust_}, {"name", "A"}, {"description", 5}}, "invalid args `description` for command"},
  };
  for (const Case& c : cases) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // decoder's message is left open.
    EXPECT_EQ(app_.error("create_amendment", c.args).rfind(c.error_start, 0), 0u) << c.args.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendments"), 0);
}

TEST_F(Amendments, ListedNewestFirstCountedAndStatusStoredAsSent) {
  const std::string a = amendment("A");
  const std::string b = amendment("B");
  const std::string c = amendment("C");
  // Creation times are overwritten so that the dates alone decide the order. The expected B, A, C
  // is neither the order of creation nor its reverse, so sorting by insertion could not pass.
  sql("UPDATE amendments SET created_at = CASE name WHEN 'A' THEN '2024-01-02' WHEN 'B' THEN '2024-01-03' "
      "ELSE '2024-01-01' END");
  const json listed = json::parse(inner_text("get_amendments", {{"trustId", trust_}}));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["id"], b);
  EXPECT_EQ(listed[1]["id"], a);
  EXPECT_EQ(listed[2]["id"], c);

  EXPECT_EQ(app_.ok("get_amendment_count", {{"trustId", trust_}}), 3);
  // An unknown trust is not an error: it counts 0 and lists an empty array.
  EXPECT_EQ(app_.ok("get_amendment_count", {{"trustId", "nobody"}}), 0);
  EXPECT_EQ(inner_text("get_amendments", {{"trustId", "nobody"}}), "[]");

  // Any status text is kept, with the time of the change; an unknown id changes nothing.
  EXPECT_TRUE(app_.ok("update_amendment_status", {{"amendmentId", a}, {"status", "Revoked <b>"}}).is_null());
  // A stays at position 1 because a status change does not touch created_at. B at position 0 was
  // not updated, so its updated_at must still be null.
  const json after = json::parse(inner_text("get_amendments", {{"trustId", trust_}}));
  EXPECT_EQ(after[1]["status"], "Revoked <b>");
  EXPECT_TRUE(after[1]["updated_at"].is_string());
  EXPECT_TRUE(after[0]["updated_at"].is_null());
  EXPECT_TRUE(app_.ok("update_amendment_status", {{"amendmentId", "none"}, {"status", "signed"}}).is_null());
  // The word 'signed' was sent only with the unknown id, so a single row holding it would mean
  // that the update hit the wrong amendment.
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendments WHERE status = 'signed'"), 0);
}

TEST_F(Amendments, DeleteRemovesTheAmendmentWithItsClausesAndSignatures) {
  const std::string doomed = amendment("Doomed");
  const std::string kept = amendment("Kept");
  clause(doomed, "Doomed one", true);
  clause(doomed, "Doomed two");
  signature(doomed, "Gus");
  clause(kept, "Kept one", true);
  signature(kept, "Ann");
  // The clause must be in the terms before the delete, or its absence afterwards would prove
  // nothing.
  ASSERT_NE(raw_terms().find("Doomed one"), std::string::npos);

  EXPECT_TRUE(app_.ok("delete_amendment", {{"amendmentId", doomed}}).is_null());
  EXPECT_EQ(rows_of(doomed), 0);
  // 111 means one amendment, one clause and one signature, so the neighbour in the same trust lost
  // nothing.
  EXPECT_EQ(rows_of(kept), 111);
  EXPECT_EQ(app_.ok("get_amendment_count", {{"trustId", trust_}}), 1);
  EXPECT_EQ(app_.error("get_amendment_detail", {{"amendmentId", doomed}}), "Query returned no rows");
  EXPECT_EQ(json::parse(inner_text("get_amendment_clauses_for_terms", {{"trustId", trust_}})).size(), 1u);
  const std::string terms = raw_terms();
  // The search for "Doomed" covers the amendment's heading as well as both clause texts.
  EXPECT_EQ(terms.find("Doomed"), std::string::npos);
  EXPECT_NE(terms.find("Kept one"), std::string::npos);

  EXPECT_TRUE(app_.ok("delete_amendment", {{"amendmentId", "none"}}).is_null());
  EXPECT_EQ(rows_of(kept), 111);
}

TEST_F(Amendments, DeleteThatFailsPartWayLeavesAllThreeKindsOfRows) {
  // Each trigger fails one of the later deletes, after the clauses (and signatures) went.
  const std::vector<std::string> failing_tables = {"amendment_signatures", "amendments"};
  for (const std::string& table : failing_tables) {
    // Each round builds a fresh amendment, because the previous one is deleted at the end of its
    // round.
    const std::string id = amendment("Kept whole");
    clause(id, "one");
    clause(id, "two");
    signature(id, "Gus");
    // RAISE(ABORT) undoes only the statement that failed and leaves an open transaction open. The
    // rows deleted by earlier statements therefore come back only if the command rolls the whole
    // transaction back.
    sql(fmt::format("CREATE TRIGGER fail_delete BEFORE DELETE ON {} BEGIN SELECT RAISE(ABORT, 'disk on fire'); END",
                    table));
    EXPECT_EQ(app_.error("delete_amendment", {{"amendmentId", id}}), "disk on fire") << table;
    // All of the amendment's rows are back: one amendment, two clauses and one signature.
    EXPECT_EQ(rows_of(id), 121) << table;
    // The trigger has to go before the retry below, and the next round creates one under the same
    // name.
    sql("DROP TRIGGER fail_delete");
    // Nothing was left open: the next delete works.
    EXPECT_TRUE(app_.ok("delete_amendment", {{"amendmentId", id}}).is_null());
    EXPECT_EQ(rows_of(id), 0);
  }
}

TEST_F(Amendments, ClausesAndSignaturesAnswerTheirValueFormsAsTheDetailListsThem) {
  const std::string id = amendment("Codicil");
  // The raw reply is kept, not just the id, because its key order is checked and its exact text is
  // looked for in the detail later.
  Reply added = app_.call("add_amendment_clause", {{"amendmentId", id},
                                                   {"clauseId", ""},
                                                   {"action", "add"},
                                                   {"originalText", nullptr},
                                                   {"newText", "New wording"},
                                                   {"isIncludedInTerms", false}});
  ASSERT_TRUE(added.ok) << added.text;
  EXPECT_EQ(keys_of(added.text), (std::vector<std::string>{"action", "amendment_id", "clause_id", "created_at", "id",
                                                           "is_included_in_terms", "new_text", "original_text"}));
  const json clause_value = json::parse(added.text);
  // An empty clause id stays an empty string and does not become null, unlike the original text,
  // which was sent as null.
  EXPECT_EQ(clause_value["clause_id"], "");
  EXPECT_TRUE(clause_value["original_text"].is_null());
  EXPECT_EQ(clause_value["is_included_in_terms"], false);
  EXPECT_EQ(clause_value["amendment_id"], id);

  // The flag as sent, false when missing; stored as 1 or 0.
  const json included = app_.ok("add_amendment_clause", {{"amendmentId", id},
                                                         {"clauseId", "trustee_powers"},
                                                         {"action", "modify"},
                                                         {"originalText", "Old"},
                                                         {"newText", "Newer"},
                                                         {"isIncludedInTerms", true}});
  // Both the original text and the flag are left out here. Empty new wording is accepted.
  const json unflagged =
      app_.ok("add_amendment_clause", {{"amendmentId", id}, {"clauseId", "x"}, {"action", "add"}, {"newText", ""}});
  EXPECT_EQ(included["is_included_in_terms"], true);
  EXPECT_EQ(unflagged["is_included_in_terms"], false);
  EXPECT_EQ(cell("SELECT is_included_in_terms AS v FROM amendment_clauses WHERE id = ?1",
                 included["id"].get<std::string>()),
            "integer:1");
  EXPECT_EQ(cell("SELECT is_included_in_terms AS v FROM amendment_clauses WHERE id = ?1",
                 unflagged["id"].get<std::string>()),
            "integer:0");

  // An empty signing date is stored as sent. Only the missing notes turn into null.
  Reply signed_reply = app_.call(
      "add_amendment_signature",
      {{"amendmentId", id}, {"signerName", "Gus"}, {"signerType", "witness"}, {"signedDate", ""}, {"notes", nullptr}});
  ASSERT_TRUE(signed_reply.ok) << signed_reply.text;
  EXPECT_EQ(keys_of(signed_reply.text), (std::vector<std::string>{"amendment_id", "created_at", "id", "notes",
                                                                  "signed_date", "signer_name", "signer_type"}));
  const json signature_value = json::parse(signed_reply.text);
  EXPECT_TRUE(signature_value["notes"].is_null());
  EXPECT_EQ(signature_value["signed_date"], "");

  const std::string detail = inner_text("get_amendment_detail", {{"amendmentId", id}});
  // Finding the reply's text inside the detail shows that each object is written there exactly as
  // the command answered it, with the same key order and spacing.
  EXPECT_NE(detail.find(added.text), std::string::npos);
  EXPECT_NE(detail.find(signed_reply.text), std::string::npos);
  const json parsed = json::parse(detail);
  EXPECT_EQ(parsed["clauses"].size(), 3u);
  EXPECT_EQ(parsed["signatures"], json::array({signature_value}));
  // Adding rows leaves the amendment itself as it was.
  EXPECT_EQ(parsed["amendment"]["status"], "draft");
  EXPECT_TRUE(parsed["amendment"]["updated_at"].is_null());
}

TEST_F(Amendments, RefusedClausesAndSignaturesStoreNothing) {
  const std::string id = amendment("Codicil");
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const json clause_without_id = {{"amendmentId", id}, {"action", "add"}, {"newText", "text"}};
  // The copy differs only in naming clauseId with a null value. A missing argument and an explicit
  // null must end in the same database error.
  json clause_with_null_id = clause_without_id;
  clause_with_null_id["clauseId"] = nullptr;
  const std::vector<Case> cases = {
      {"add_amendment_clause", clause_without_id, "NOT NULL constraint failed: amendment_clauses.clause_id"},
      {"add_amendment_clause", clause_with_null_id, "NOT NULL constraint failed: amendment_clauses.clause_id"},
      {"add_amendment_clause",
       {{"amendmentId", "none"}, {"clauseId", ""}, {"action", "add"}, {"newText", "text"}},
       "FOREIGN KEY constraint failed"},
      {"add_amendment_signature",
       {{"amendmentId", "none"}, {"signerName", "Gus"}, {"signerType", "grantor"}, {"signedDate", ""}},
       "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(app_.error(c.command, c.args), c.error) << c.args.dump();
  // The two table counts are added up, so one zero covers both kinds of rows.
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM amendment_clauses) + (SELECT COUNT(*) FROM amendment_signatures)"), 0);
}

TEST_F(Amendments, DetailLeavesOutRowsItCannotRead) {
  const std::string id = amendment("Codicil");
  const std::string good_clause = clause(id, "Readable");
  const std::string good_signature = signature(id, "Gus");
  // The commands would not store a clause without wording, so it is written directly. The detail
  // must skip this row and still answer with the readable clause.
  sql("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, created_at) "
      "VALUES ('bad-clause', ?1, '', 'add', NULL, '2024-01-01')",
      {id});
  sql("INSERT INTO amendment_signatures (id, amendment_id, signer_name, signer_type, signed_date, created_at) "
      "VALUES ('bad-signature', ?1, 'Ann', 'witness', NULL, '2024-01-01')",
      {id});
  const json detail = json::parse(inner_text("get_amendment_detail", {{"amendmentId", id}}));
  ASSERT_EQ(detail["clauses"].size(), 1u);
  EXPECT_EQ(detail["clauses"][0]["id"], good_clause);
  ASSERT_EQ(detail["signatures"].size(), 1u);
  EXPECT_EQ(detail["signatures"][0]["id"], good_signature);

  // The amendment row itself must read.
  sql("UPDATE amendments SET status = NULL WHERE id = ?1", {id});
  // Index 5 is the zero-based column position: id, trust_id, name, description, effective_date,
  // status. Unlike a clause or signature, the amendment cannot be left out, so the whole command
  // fails.
  EXPECT_EQ(app_.error("get_amendment_detail", {{"amendmentId", id}}),
            "Invalid column type Null at index: 5, name: status");
}

TEST_F(Amendments, ClausesForTermsComeNewestAmendmentFirstOldestClauseFirst) {
  EXPECT_EQ(inner_text("get_amendment_clauses_for_terms", {{"trustId", trust_}}), "[]");
  const std::string a = amendment("A");
  // An amendment without clauses adds no entry of its own, so the list is still empty.
  EXPECT_EQ(inner_text("get_amendment_clauses_for_terms", {{"trustId", trust_}}), "[]");
  const std::string b = amendment("B");
  sql("UPDATE amendments SET created_at = CASE name WHEN 'A' THEN '2024-01-01' ELSE '2024-02-01' END");
  const std::string a2 = clause(a, "A two", true);
  const std::string a1 = clause(a, "A one");
  const std::string b2 = clause(b, "B two");
  const std::string b1 = clause(b, "B one", true);
  // The second clause added to each amendment gets the earlier time. The text '2000' sorts before
  // any later timestamp, so the expected b1, b2, a1, a2 must come from created_at and not from the
  // order of insertion.
  for (const std::string& first : {a1, b1})
    sql("UPDATE amendment_clauses SET created_at = '2000' WHERE id = ?1", {first});

  const std::string text = inner_text("get_amendment_clauses_for_terms", {{"trustId", trust_}});
  const json listed = json::parse(text);
  std::vector<std::string> ids;
  for (const json& c : listed) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{b1, b2, a1, a2}));
  EXPECT_EQ(first_keys_of(text),
            (std::vector<std::string>{"action", "amendment_id", "amendment_name", "clause_id", "created_at", "id",
                                      "is_included_in_terms", "new_text", "original_text"}));
  EXPECT_EQ(listed[0]["amendment_name"], "B");
  EXPECT_EQ(listed[0]["clause_id"], "");
  EXPECT_TRUE(listed[0]["original_text"].is_null());
  EXPECT_EQ(listed[0]["is_included_in_terms"], true);
  EXPECT_EQ(listed[1]["is_included_in_terms"], false);
  EXPECT_EQ(inner_text("get_amendment_clauses_for_terms", {{"trustId", "nobody"}}), "[]");

  // One unreadable row fails the whole list.
  sql("UPDATE amendment_clauses SET new_text = NULL WHERE id = ?1", {a2});
  EXPECT_EQ(app_.error("get_amendment_clauses_for_terms", {{"trustId", trust_}}),
            "Invalid column type Null at index: 5, name: new_text");
}

TEST_F(Amendments, ToggleDecidesWhetherTheClauseIsInTheAssembledTerms) {
  const std::string id = amendment("Codicil 1");
  const std::string c = clause(id, "Trustee may sell the boat.");
  const std::string heading = "\n--- Amendment: Codicil 1 ---\n\nTrustee may sell the boat.\n\n";
  // The baseline is taken while the clause exists but is excluded, so the later comparisons differ
  // by the flag alone.
  const std::string without = raw_terms();
  EXPECT_EQ(without.find("Codicil 1"), std::string::npos);

  EXPECT_TRUE(app_.ok("toggle_amendment_clause_in_terms", {{"clauseId", c}, {"isIncluded", true}}).is_null());
  EXPECT_EQ(raw_terms(), without + heading);
  // The command sets the flag to the value given and does not flip it. Sending true twice must
  // leave the clause in the terms once.
  EXPECT_TRUE(app_.ok("toggle_amendment_clause_in_terms", {{"clauseId", c}, {"isIncluded", true}}).is_null());
  EXPECT_EQ(raw_terms(), without + heading);
  EXPECT_TRUE(app_.ok("toggle_amendment_clause_in_terms", {{"clauseId", c}, {"isIncluded", false}}).is_null());
  EXPECT_EQ(raw_terms(), without);

  EXPECT_TRUE(app_.ok("toggle_amendment_clause_in_terms", {{"clauseId", "none"}, {"isIncluded", true}}).is_null());
  // The real clause was switched off just before, so a count above 0 could only come from the call
  // with the unknown id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendment_clauses WHERE is_included_in_terms = 1"), 0);

  // Arguments decode in order: the clause id first, then the flag, which must be a boolean.
  EXPECT_EQ(app_.error("toggle_amendment_clause_in_terms", json::object()).rfind("invalid args `clauseId`", 0), 0u);
  EXPECT_EQ(app_.error("toggle_amendment_clause_in_terms", {{"clauseId", c}}).rfind("invalid args `isIncluded`", 0),
            0u);
  // The number 1 is refused although the column itself stores the flag as 1 or 0.
  EXPECT_EQ(app_.error("toggle_amendment_clause_in_terms", {{"clauseId", c}, {"isIncluded", 1}})
                .rfind("invalid args `isIncluded`", 0),
            0u);
}

TEST_F(Amendments, PromotionInsertsTheGlobalTemplateOnceAndItCanBeConfigured) {
  // A fixed id lets the template id be written out in full and compared literally, which a
  // generated id would not allow.
  const std::string clause_id = "0f8c2d1e-5b7a-4c3d-9e2f-1a2b3c4d5e6f";
  const std::string template_id = "amendment_global_0f8c2d1e_5b7a_4c3d_9e2f_1a2b3c4d5e6f";
  const std::string id = amendment("Codicil 1");
  // The clause is inserted directly because the command chooses its own id. The placeholder in the
  // wording shows whether promotion copies the text without filling it in.
  sql("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, created_at) "
      "VALUES (?1, ?2, '', 'add', 'The {{TRUSTEE_NAME}} may sell the boat.', '2024-01-01')",
      {clause_id, id});
  const std::int64_t templates_before = count("SELECT COUNT(*) FROM templates");
  // One NULL among the joined columns would turn the whole result into NULL. The two columns that
  // should be NULL are therefore tested with IS NULL, which gives 1 or 0.
  const std::string row_query =
      "SELECT name || '|' || description || '|' || type || '|' || default_terms || '|' || required_fields || '|' || "
      "category || '|' || trust_type || '|' || is_premium || '|' || (clauses IS NULL) || (state_variations IS NULL) "
      "AS v FROM templates WHERE id = ?1";
  // The two bars after the wording enclose the empty required_fields. The ending reads is_premium
  // 0, a bar, then 1 and 1 for the two columns that are NULL.
  const std::string expected_row =
      "text:Amendment: Codicil 1|Global clause from 'Codicil 1'|amendment|The {{TRUSTEE_NAME}} may sell the "
      "boat.||amendment|all|0|11";

  EXPECT_TRUE(app_.ok("promote_amendment_clause_to_global", {{"clauseId", clause_id}}).is_null());
  // The prefix has 17 characters and the clause id 36, which makes 53. Swapping hyphens for
  // underscores does not change the length.
  EXPECT_EQ(template_id.size(), 53u);
  EXPECT_EQ(cell(row_query, template_id), expected_row);

  // A second promotion keeps the first template, even after the clause and amendment changed.
  sql("UPDATE amendment_clauses SET new_text = 'Changed' WHERE id = ?1", {clause_id});
  sql("UPDATE amendments SET name = 'Renamed' WHERE id = ?1", {id});
  EXPECT_TRUE(app_.ok("promote_amendment_clause_to_global", {{"clauseId", clause_id}}).is_null());
  // The template is a copy made at the first promotion. Neither the changed wording nor the new
  // amendment name reaches it.
  EXPECT_EQ(cell(row_query, template_id), expected_row);
  EXPECT_EQ(count("SELECT COUNT(*) FROM templates"), templates_before + 1);

  // Failed lookups insert nothing.
  const std::string unworded = clause(id, "x");
  sql("UPDATE amendment_clauses SET new_text = NULL WHERE id = ?1", {unworded});
  EXPECT_EQ(app_.error("promote_amendment_clause_to_global", {{"clauseId", "none"}}), "Query returned no rows");
  EXPECT_EQ(app_.error("promote_amendment_clause_to_global", {{"clauseId", unworded}}),
            "Invalid column type Null at index: 0, name: new_text");
  EXPECT_EQ(count("SELECT COUNT(*) FROM templates"), templates_before + 1);

  // The template outlives its amendment and serves any trust's configuration like a seeded clause.
  sql("UPDATE amendment_clauses SET new_text = 'x' WHERE id = ?1", {unworded});
  EXPECT_TRUE(app_.ok("delete_amendment", {{"amendmentId", id}}).is_null());
  // The trust's configuration is replaced by a single entry naming the promoted template, so
  // nothing else can contribute to the assembled terms.
  sql("UPDATE trust_clause_configs SET clauses = ?1 WHERE trust_id = ?2",
      {json::array({{{"clause_id", template_id}, {"is_included", true}, {"order", 1}}}).dump(), trust_});
  // As a configured clause the text appears without an amendment heading, followed by a blank
  // line, and with its placeholder still unfilled.
  EXPECT_EQ(raw_terms(), "The {{TRUSTEE_NAME}} may sell the boat.\n\n");
}

TEST(AmendmentTemplateId, EveryHyphenBecomesAnUnderscore) {
  EXPECT_EQ(global_template_id(""), "amendment_global_");
  // Each hyphen is replaced on its own: two in a row give two underscores, and one at the end is
  // replaced as well.
  EXPECT_EQ(global_template_id("a--b-"), "amendment_global_a__b_");
  // The bytes of non-ASCII letters in UTF-8 are all 0x80 or above, so none can be mistaken for a
  // hyphen and the letters come through whole.
  EXPECT_EQ(global_template_id("ünï-cödé"), "amendment_global_ünï_cödé");
}

// Adds a second trust and gives both trusts the same known terms and update time, so a test can
// tell whether a command changed the wrong trust or touched the time. Version rows are written
// directly, which lets tests choose their ids and numbers.
class TermsVersions : public Amendments {
 protected:
  // The base set-up has to run first, since the lines after it already use app_ and the database.
  void SetUp() override {
    Amendments::SetUp();
    other_ = app_.ok("create_trust", {{"name", "Other"}, {"trustType", "living"}})["id"];
    // There is no WHERE clause, so both trusts get these values.
    sql("UPDATE trusts SET terms = 'Current terms', updated_at = '2024-01-01T00:00:00+00:00'");
  }
  void version(const std::string& id, const std::string& trust, int number, const std::string& text,
               const std::string& amendment_link = "") {
    // NULLIF stores an empty link as NULL. The creation date is built from the number, so version
    // 3 gets '2024-03-03', and the pattern gives real dates only for numbers 1 to 9.
    sql("INSERT INTO terms_versions (id, trust_id, version_number, terms_text, generated_from_amendment_id, "
        "created_at) VALUES (?1, ?2, ?3, ?4, NULLIF(?5, ''), '2024-03-0' || ?3)",
        {id, trust, std::to_string(number), text, amendment_link});
  }
  // Terms and update time are read as one string, so a single comparison shows that the first is
  // as expected and the second did not move.
  std::string stored_terms(const std::string& trust) {
    return cell("SELECT terms || '|' || updated_at AS v FROM trusts WHERE id = ?1", trust);
  }
  std::string other_;
};

TEST_F(TermsVersions, ListedHighestNumberFirstInTheirTextForm) {
  EXPECT_EQ(inner_text("get_terms_versions", {{"trustId", trust_}}), "[]");
  version("v1", trust_, 1, "One");
  // Versions go in as 1, 3, 2, so the expected 3, 2, 1 cannot come from insertion order or its
  // reverse. The quotes and the line break check the escaping.
  version("v3", trust_, 3, "Three \"quoted\"\nline", "amend-7");
  version("v2", trust_, 2, "Two");
  // The other trust's version has the highest number, so it would head the list if the trust were
  // not filtered.
  version("o1", other_, 4, "Other");
  // Builds the expected text by hand, because key order and the lack of spaces matter here.
  // Doubled braces are literal braces to fmt, and dumping the terms through json adds their quotes
  // and escapes.
  const auto text_of = [&](const std::string& id, int number, const std::string& terms, const std::string& link) {
    return fmt::format(R"({{"id":"{}","trust_id":"{}","version_number":{},"terms_text":{},)"
                       R"("generated_from_amendment_id":{},"created_at":"2024-03-0{}"}})",
                       id, trust_, number, json(terms).dump(), link.empty() ? "null" : json(link).dump(), number);
  };
  EXPECT_EQ(inner_text("get_terms_versions", {{"trustId", trust_}}),
            "[" + text_of("v3", 3, "Three \"quoted\"\nline", "amend-7") + "," + text_of("v2", 2, "Two", "") + "," +
                text_of("v1", 1, "One", "") + "]");
  EXPECT_EQ(inner_text("get_version_detail", {{"versionId", "v2"}}), text_of("v2", 2, "Two", ""));
  EXPECT_EQ(app_.error("get_version_detail", {{"versionId", "none"}}), "Query returned no rows");
}

TEST_F(TermsVersions, UnreadableVersionFailsTheListAndTheDetail) {
  struct Case {
    std::string damage;
    std::string error;
  };
  // Both cases damage only v2, yet the readable v1 is not listed either. 4294967296 is one more
  // than the largest unsigned 32-bit number, so the value is refused instead of being cut down to
  // 0.
  const std::vector<Case> cases = {
      {"UPDATE terms_versions SET created_at = NULL WHERE id = 'v2'",
       "Invalid column type Null at index: 5, name: created_at"},
      {"UPDATE terms_versions SET version_number = 4294967296 WHERE id = 'v2'",
       "Integer 4294967296 out of range at index 2"},
  };
  for (const Case& c : cases) {
    // Each case reuses the ids v1 and v2, so the rows damaged by the previous case must go first.
    sql("DELETE FROM terms_versions");
    version("v1", trust_, 1, "One");
    version("v2", trust_, 2, "Two");
    sql(c.damage);
    EXPECT_EQ(app_.error("get_terms_versions", {{"trustId", trust_}}), c.error);
    EXPECT_EQ(app_.error("get_version_detail", {{"versionId", "v2"}}), c.error);
  }
}

TEST_F(TermsVersions, RevertStoresOnlyAVersionOfTheSameTrust) {
  // The dash outside ASCII, the line break and the placeholder show that a revert stores the
  // version's text as it is, without filling anything in.
  const std::string text = "Restored — terms\nwith {{TRUST_NAME}} left in";
  version("v1", trust_, 1, text);
  version("o1", other_, 1, "Other trust's terms");

  Reply reverted = app_.call("revert_to_version", {{"trustId", trust_}, {"versionId", "v1"}});
  ASSERT_TRUE(reverted.ok) << reverted.text;
  // The reply is the restored text itself as a JSON string, not the trust or the version object.
  EXPECT_EQ(json::parse(reverted.text), text);
  // Only the terms change: updated_at and the version rows stay.
  EXPECT_EQ(stored_terms(trust_), "text:" + text + "|2024-01-01T00:00:00+00:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM terms_versions"), 2);

  struct Case {
    std::string trust;
    std::string version;
  };
  // The three refusals are an unknown version, a version of another trust, and an existing version
  // asked for under an unknown trust. The last two have a valid version id, so they fail only
  // because the trust is checked too.
  const std::vector<Case> refused = {{trust_, "none"}, {trust_, "o1"}, {"no-such-trust", "v1"}};
  // The successful revert above changed the terms. Putting the known text back makes any write by
  // a refused call show up.
  sql("UPDATE trusts SET terms = 'Current terms'");
  for (const Case& c : refused) {
    EXPECT_EQ(app_.error("revert_to_version", {{"trustId", c.trust}, {"versionId", c.version}}),
              "Query returned no rows")
        << c.trust << " " << c.version;
  }
  EXPECT_EQ(stored_terms(trust_), "text:Current terms|2024-01-01T00:00:00+00:00");
  EXPECT_EQ(stored_terms(other_), "text:Current terms|2024-01-01T00:00:00+00:00");
}

TEST_F(Amendments, PoisonedLockAnswersEveryCommandAndWritesNothing) {
  // Reads through a connection of its own, because the app's lock is unusable once poisoned. The
  // ids are joined with status and flag, so changed values are noticed as well as added or removed
  // rows.
  const auto stored = [&] {
    testing::RawFile file(app_.db_path());
    return testing::query_rows(file.conn(),
                               "SELECT (SELECT group_concat(id || status) FROM amendments), "
                               "(SELECT group_concat(id || is_included_in_terms) FROM amendment_clauses), "
                               "(SELECT COUNT(*) FROM amendment_signatures), (SELECT COUNT(*) FROM templates)");
  };
  const std::string id = amendment("Codicil");
  const std::string c = clause(id, "text");
  try {
    // The guard must be a named variable so that it is still held when the exception leaves the
    // block. Unwinding past a held guard is what poisons the lock.
    auto guard = app_.db().lock();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  // The snapshot is taken after the poisoning, so it already holds the amendment and the clause
  // and any later difference comes from the calls below.
  const auto before = stored();
  // The writing commands for amendments and clauses get ids that exist, so without the poisoned
  // lock they would change rows, and the unchanged snapshot at the end means something.
  const std::vector<std::pair<std::string, json>> calls = {
      {"create_amendment", {{"trustId", trust_}, {"name", "x"}}},
      {"get_amendments", {{"trustId", trust_}}},
      {"get_amendment_detail", {{"amendmentId", id}}},
      {"add_amendment_clause", {{"amendmentId", id}, {"clauseId", ""}, {"action", "add"}, {"newText", "t"}}},
      {"add_amendment_signature", {{"amendmentId", id}, {"signerName", "a"}, {"signerType", "b"}, {"signedDate", ""}}},
      {"update_amendment_status", {{"amendmentId", id}, {"status", "signed"}}},
      {"delete_amendment", {{"amendmentId", id}}},
      {"get_amendment_count", {{"trustId", trust_}}},
      {"get_amendment_clauses_for_terms", {{"trustId", trust_}}},
      {"toggle_amendment_clause_in_terms", {{"clauseId", c}, {"isIncluded", true}}},
      {"promote_amendment_clause_to_global", {{"clauseId", c}}},
      {"get_terms_versions", {{"trustId", trust_}}},
      {"get_version_detail", {{"versionId", "v"}}},
      {"revert_to_version", {{"trustId", trust_}, {"versionId", "v"}}},
  };
  // Reading commands must fail like writing ones, and the same message on each call shows that no
  // earlier call cleared the poisoned state.
  for (const auto& [command, args] : calls)
    EXPECT_EQ(app_.error(command, args), "poisoned lock: another task failed inside") << command;
  EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace brindlemar
