/*
 * Runs the create, update, delete and list commands for a trust's entities and checks the outcome
 * twice: in the command's reply or error text, and in the SQLite rows read directly. The tests
 * work on the fixture's own trust, whose id is in trust_. Stored values are compared as type and
 * value in one text, such as "integer:1" or "null:", so a number stored as text cannot pass for a
 * number. Failure tests take row or audit counts first and compare them after the refused command,
 * so the order of setup, count and command matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

using Entities = testing::TrustFixture;

// Sums the row counts of these tables into one number, so a test can compare before and after a
// refused command. An insert balanced by a delete would leave the sum the same, and links between
// assets and beneficiaries are not counted, so tests that care about those check them separately.
// The names are joined into the SQL because SQLite cannot bind a table name as a parameter.
std::int64_t stored_rows(Entities& t) {
  std::int64_t total = 0;
  for (const char* table : {"beneficiaries", "trustees", "grantors", "representatives", "trust_protectors", "assets",
                            "documents", "meeting_minutes", "grantor_versions", "audit_logs", "trusts"})
    total += t.count(std::string("SELECT COUNT(*) FROM ") + table);
  return total;
}

TEST_F(Entities, UnknownEntityTypesAreRefusedBeforeAnythingIsWritten) {
  // A real asset, so that the updates and deletes below carry an id that exists: if a wrong type
  // were taken for an asset, a row would really change.
  const std::string asset = create("asset", "A", {{"type", "bank"}});
  const std::string before_terms = cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_);
  const std::int64_t before = stored_rows(*this);
  // Near misses of valid types: other case, plural, trailing space, empty, and SQL text. The match
  // has to be exact, since "asset" is accepted and "asset " is not. The error repeats the type as
  // sent, so the empty one ends right after the colon and space.
  const std::string hostile[] = {
      "asset; DROP TABLE trusts",   "Asset",          "", "assets", "Beneficiary", "beneficiaries", "asset ",
      "trust_protector' OR '1'='1", "meeting_minutes"};
  for (const std::string& type : hostile) {
    const std::string expected = "Unknown entity type: " + type;
    EXPECT_EQ(app_.error("create_entity",
                         {{"entityType", type}, {"trustId", trust_}, {"name", "x"}, {"data", {{"type", "t"}}}}),
              expected);
    EXPECT_EQ(app_.error("update_entity",
                         {{"entityType", type}, {"id", asset}, {"trustId", trust_}, {"data", json::object()}}),
              expected);
    EXPECT_EQ(app_.error("delete_entity", {{"entityType", type}, {"id", asset}, {"trustId", trust_}}), expected);
  }
  EXPECT_EQ(stored_rows(*this), before);
  // The row count cannot show a rewritten text, so the trust's terms are compared on their own.
  EXPECT_EQ(cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_), before_terms);
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["assets"].size(), 1u);
}

TEST_F(Entities, CreationReadsEachColumnByItsKind) {
  // One creation and the single column to look at afterwards. The name sent is "N" in each case,
  // which is why a "name" inside the data must still end as "text:N".
  struct Case {
    std::string kind;
    json data;
    std::string column;  // "table.column"
    std::string stored;  // typeof:value
  };
  // A value of the wrong JSON type becomes NULL instead of being converted: the text "50" is no
  // percentage and the number 1 is no boolean. A whole number is accepted for a real column, so 50
  // is stored as 50.0, but not the reverse: 3.0 and 3e0 parse as floating point and give NULL in a
  // count. The largest unsigned 64-bit value is here because a plain cast to signed would turn it
  // into -1, which fits in 32 bits.
  const Case cases[] = {
      {"beneficiary", {{"zip", 12345}}, "beneficiaries.zip", "null:"},
      {"beneficiary", {{"zip", ""}}, "beneficiaries.zip", "text:"},
      {"beneficiary", {{"is_primary", true}}, "beneficiaries.is_primary", "integer:1"},
      {"beneficiary", {{"is_primary", false}}, "beneficiaries.is_primary", "integer:0"},
      {"beneficiary", {{"is_primary", "true"}}, "beneficiaries.is_primary", "null:"},
      {"beneficiary", {{"percentage", 50}}, "beneficiaries.percentage", "real:50.0"},
      {"beneficiary", {{"percentage", 150.5}}, "beneficiaries.percentage", "real:150.5"},
      {"beneficiary", {{"percentage", "50"}}, "beneficiaries.percentage", "null:"},
      {"meeting_minute", {{"votes_for", 3}}, "meeting_minutes.votes_for", "integer:3"},
      {"meeting_minute", {{"votes_for", -3}}, "meeting_minutes.votes_for", "integer:-3"},
      {"meeting_minute", {{"votes_for", json::parse("3.0")}}, "meeting_minutes.votes_for", "null:"},
      {"meeting_minute", {{"votes_for", 2.5}}, "meeting_minutes.votes_for", "null:"},
      {"meeting_minute", {{"votes_for", json::parse("3e0")}}, "meeting_minutes.votes_for", "null:"},
      {"meeting_minute", {{"votes_for", "3"}}, "meeting_minutes.votes_for", "null:"},
      // Beyond 32 bits: stored as NULL so that the trust's listing stays readable.
      {"meeting_minute", {{"votes_against", 2147483648LL}}, "meeting_minutes.votes_against", "null:"},
      {"meeting_minute", {{"votes_abstain", -2147483649LL}}, "meeting_minutes.votes_abstain", "null:"},
      {"meeting_minute", {{"votes_abstain", 18446744073709551615ULL}}, "meeting_minutes.votes_abstain", "null:"},
      {"meeting_minute", {{"votes_for", 2147483647}}, "meeting_minutes.votes_for", "integer:2147483647"},
      {"meeting_minute", {{"meeting_name", "ignored"}}, "meeting_minutes.name", "text:N"},
      {"document", {{"type", "will"}, {"is_notarized", 1}}, "documents.is_notarized", "null:"},
      {"document",
       {{"type", "will"}, {"file_path", "../../etc/passwd"}},
       "documents.file_path",
       "text:../../etc/passwd"},
      {"asset", {{"type", "bank"}, {"asset_type", "ignored"}}, "assets.type", "text:bank"},
      {"asset", {{"type", "bank"}, {"value", 250000}}, "assets.value", "real:250000.0"},
      {"trustee",
       {{"id", "chosen"}, {"trust_id", "other"}, {"created_at", "then"}, {"name", "other"}},
       "trustees.name",
       "text:N"},
  };
  for (const Case& c : cases) {
    const std::string id = create(c.kind, "N", c.data);
    ASSERT_FALSE(id.empty()) << c.data.dump();
    // Splits "table.column" at the dot. For "beneficiaries.zip" the dot is at 13, which gives
    // SELECT zip AS v FROM beneficiaries.
    const auto dot = c.column.find('.');
    const std::string query =
        "SELECT " + c.column.substr(dot + 1) + " AS v FROM " + c.column.substr(0, dot) + " WHERE id = ?1";
    EXPECT_EQ(cell(query, id), c.stored) << c.kind << " " << c.data.dump();
  }
  // Members that are no column never set one: the id, trust and time are the command's own.
  const json listed = app_.ok("get_entities", {{"trustId", trust_}});
  // Only one case in the table creates a trustee, so the first listed one is the row whose data
  // tried to set the id, trust and time.
  ASSERT_EQ(listed["trustees"].size(), 1u);
  EXPECT_NE(listed["trustees"][0]["id"], "chosen");
  EXPECT_EQ(listed["trustees"][0]["trust_id"], trust_);
  EXPECT_NE(listed["trustees"][0]["created_at"], "then");
}

TEST_F(Entities, CreationEdgeCases) {
  // A meeting without a date takes the creation time; a non-object data reads as empty.
  const std::string minute = create("meeting_minute", "M", json::array());
  const json entities = app_.ok("get_entities", {{"trustId", trust_}});
  EXPECT_EQ(entities["meeting_minutes"][0]["meeting_date"], entities["meeting_minutes"][0]["created_at"]);
  // Null, text, a filled array and an empty object all create a row, because a representative
  // needs nothing from the data.
  for (const json& data : {json(nullptr), json("text"), json::array({1, 2}), json::object()}) {
    EXPECT_FALSE(create("representative", "R", data).empty()) << data.dump();
  }

  // The refusal comes from the table's constraint, so the message names the table and column. A
  // missing type is read as NULL and the insert fails on it.
  EXPECT_EQ(app_.error("create_entity",
                       {{"entityType", "asset"}, {"trustId", trust_}, {"name", "A"}, {"data", json::object()}}),
            "NOT NULL constraint failed: assets.type");
  // The type is present here, but a number is not text, so it is read as NULL and meets the same
  // constraint.
  EXPECT_EQ(app_.error("create_entity",
                       {{"entityType", "document"}, {"trustId", trust_}, {"name", "D"}, {"data", {{"type", 7}}}}),
            "NOT NULL constraint failed: documents.type");
  // Counted after the two failures above and before the next one, so the comparison covers the
  // unknown trust alone.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(
      app_.error("create_entity",
                 {{"entityType", "trustee"}, {"trustId", "no-such-trust"}, {"name", "T"}, {"data", json::object()}}),
      "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trustees"), 0);

  // A grantor's creation writes the version's audit entry first, then its own.
  const std::string grantor = create("grantor", "Gail", {{"email", "g@x"}});
  // The log lists the newest entry first, so index 0 is the grantor's own entry and index 1 the
  // version's entry written before it.
  const json audit = app_.ok("get_audit_logs", {{"trustId", trust_}, {"limit", 2u}});
  EXPECT_EQ(audit[0]["details"], "Created grantor: Gail");
  EXPECT_EQ(audit[1]["details"], "Created grantor version 1");
  EXPECT_EQ(audit[1]["entity_type"], "grantor_version");
  (void)minute;
  (void)grantor;
}

TEST_F(Entities, HugeValuesAndDeepNestingAreHandled) {
  // 1 << 20 is 1048576 characters; the update below adds one, hence the length of 1048577 at the
  // end.
  const std::string huge(1 << 20, 'x');
  json nested = "bottom";
  // Each turn wraps the previous value in a new object, 100 levels in all. The value is sent both
  // under a name that is no column, where it is ignored, and as the relationship, where an object
  // is not text and gives NULL.
  for (int i = 0; i < 100; ++i) nested = json{{"deeper", nested}, {"list", json::array({nested.is_string() ? 1 : 2})}};
  const std::string id =
      create("beneficiary", huge, {{"conditions", huge}, {"email", huge}, {"extra", nested}, {"relationship", nested}});
  ASSERT_FALSE(id.empty());
  const json listed = app_.ok("get_entities", {{"trustId", trust_}});
  EXPECT_EQ(listed["beneficiaries"][0]["name"], huge);
  EXPECT_EQ(listed["beneficiaries"][0]["conditions"], huge);
  EXPECT_EQ(listed["beneficiaries"][0]["relationship"], nullptr);
  EXPECT_EQ(app_.ok("update_entity", {{"entityType", "beneficiary"},
                                      {"id", id},
                                      {"trustId", trust_},
                                      {"data", {{"name", huge + "y"}, {"extra", nested}}}}),
            id);
  EXPECT_EQ(cell("SELECT length(name) AS v FROM beneficiaries WHERE id = ?1", id), "integer:1048577");
}

TEST_F(Entities, UpdateWritesItsStatementsColumns) {
  // All three fields are filled first, so the NULLs below can only come from the update. An edit
  // replaces the columns it covers, and a field left out of the data is cleared, not kept.
  const std::string protector = create("trust_protector", "P", {{"role", "r"}, {"contact", "c"}, {"powers", "p"}});
  app_.ok("update_entity", {{"entityType", "trust_protector"},
                            {"id", protector},
                            {"trustId", trust_},
                            {"data", {{"name", "P2"}, {"powers", "q"}}}});
  EXPECT_EQ(cell("SELECT role AS v FROM trust_protectors WHERE id = ?1", protector), "null:");
  EXPECT_EQ(cell("SELECT contact AS v FROM trust_protectors WHERE id = ?1", protector), "null:");
  EXPECT_EQ(cell("SELECT powers AS v FROM trust_protectors WHERE id = ?1", protector), "text:q");

  // Columns an edit never changes keep their values.
  const std::string beneficiary = create("beneficiary", "B", {{"date_of_birth", "2000-01-01"}});
  app_.ok("update_entity", {{"entityType", "beneficiary"},
                            {"id", beneficiary},
                            {"trustId", trust_},
                            {"data", {{"name", "B"}, {"percentage", "25"}, {"date_of_birth", "1999-01-01"}}}});
  // The edit sent 1999-01-01, yet the date given at creation stays.
  EXPECT_EQ(cell("SELECT date_of_birth AS v FROM beneficiaries WHERE id = ?1", beneficiary), "text:2000-01-01");
  EXPECT_EQ(cell("SELECT percentage AS v FROM beneficiaries WHERE id = ?1", beneficiary), "null:");

  // A meeting keeps its name unless a non-empty one is sent; out-of-range counts store NULL.
  const std::string minute = create("meeting_minute", "Board", {{"meeting_date", "2024-01-01"}});
  // Sends one edit and returns the name stored after it. The calls build on each other, as they
  // all edit the same meeting, and each must send a meeting_date because the column refuses NULL.
  const auto update_minute = [&](const json& data) {
    app_.ok("update_entity", {{"entityType", "meeting_minute"}, {"id", minute}, {"trustId", trust_}, {"data", data}});
    return cell("SELECT name AS v FROM meeting_minutes WHERE id = ?1", minute);
  };
  EXPECT_EQ(update_minute({{"meeting_date", "d"}}), "text:Board");
  EXPECT_EQ(update_minute({{"meeting_date", "d"}, {"name", ""}}), "text:Board");
  EXPECT_EQ(update_minute({{"meeting_date", "d"}, {"name", 5}}), "text:Board");
  EXPECT_EQ(update_minute({{"meeting_date", "d"}, {"name", "Annual"}, {"votes_for", 5000000000LL}}), "text:Annual");
  EXPECT_EQ(cell("SELECT votes_for AS v FROM meeting_minutes WHERE id = ?1", minute), "null:");
  // The listing reads counts as 32-bit integers, so 5000000000 stored as it was sent would make
  // the whole listing fail; as NULL it reads back.
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["meeting_minutes"][0]["votes_for"], nullptr);

  // A missing NOT NULL value fails and changes nothing.
  const std::string asset = create("asset", "A", {{"type", "bank"}, {"institution", "First"}});
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(app_.error("update_entity",
                       {{"entityType", "asset"}, {"id", asset}, {"trustId", trust_}, {"data", {{"name", "A2"}}}}),
            "NOT NULL constraint failed: assets.type");
  EXPECT_EQ(cell("SELECT name AS v FROM assets WHERE id = ?1", asset), "text:A");
  EXPECT_EQ(
      app_.error("update_entity",
                 {{"entityType", "meeting_minute"}, {"id", minute}, {"trustId", trust_}, {"data", json::object()}}),
      "NOT NULL constraint failed: meeting_minutes.meeting_date");
  // The count was taken before both refused updates, so this shows that neither left an audit
  // entry.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);

  // A document edit that does send the type and path writes them.
  const std::string document = create("document", "D", {{"type", "will"}, {"file_path", "/a"}});
  // The edit sends the type as "doc_type", while creation reads it from "type"; both end in the
  // column named type. An explicit null clears the path.
  app_.ok("update_entity", {{"entityType", "document"},
                            {"id", document},
                            {"trustId", trust_},
                            {"data", {{"name", "D"}, {"doc_type", "deed"}, {"file_path", nullptr}}}});
  EXPECT_EQ(cell("SELECT type AS v FROM documents WHERE id = ?1", document), "text:deed");
  EXPECT_EQ(cell("SELECT file_path AS v FROM documents WHERE id = ?1", document), "null:");
}

TEST_F(Entities, UnknownIdsAndForeignTrustsAsSpecified) {
  // Update and delete of an id no row has succeed, with their audit entries.
  EXPECT_EQ(app_.ok("update_entity",
                    {{"entityType", "trustee"}, {"id", "ghost"}, {"trustId", trust_}, {"data", {{"name", "x"}}}}),
            "ghost");
  EXPECT_TRUE(app_.ok("delete_entity", {{"entityType", "trustee"}, {"id", "ghost"}, {"trustId", trust_}}).is_null());
  // Newest first: the deletion is at index 0 and the earlier update at index 1.
  const json audit = app_.ok("get_audit_logs", {{"trustId", trust_}, {"limit", 2u}});
  EXPECT_EQ(audit[0]["details"], "Deleted trustee: ghost");
  EXPECT_EQ(audit[1]["details"], "Updated trustee: ghost");

  // A trust id that names no trust: the entity still changes, no audit entry is stored.
  const std::string trustee = create("trustee", "T", json::object());
  // Taken after the trustee is created, so nothing logged by the creation enters the comparison.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(app_.ok("update_entity",
                    {{"entityType", "trustee"}, {"id", trustee}, {"trustId", "nobody"}, {"data", {{"name", "T2"}}}}),
            trustee);
  EXPECT_EQ(cell("SELECT name AS v FROM trustees WHERE id = ?1", trustee), "text:T2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
}

// A fault after the row is written (here the trust's new `updated_at`) leaves no part of the change:
// no row, no grantor version, no audit entry, nothing deleted.
TEST_F(Entities, AChangeThatFailsPartWayLeavesNothingBehind) {
  const std::string grantor = create("grantor", "G", {{"city", "Old"}});
  const std::string before_terms = cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_);
  const std::int64_t before = stored_rows(*this);
  // Already part of the total above, but kept apart because the last check needs the exact number
  // to show that one update adds one version.
  const std::int64_t versions = count("SELECT COUNT(*) FROM grantor_versions");
  // The trigger fires when a statement sets updated_at on a trust. In SQLite, ABORT undoes only
  // the failing statement and leaves earlier ones in the transaction, so the row, version and
  // audit entry disappear only if the command rolls back its whole transaction.
  sql("CREATE TRIGGER fault BEFORE UPDATE OF updated_at ON trusts BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");

  // Each element is a JSON array of two: the command's name at 0 and its arguments at 1. The
  // update is used again after the trigger is dropped, so its place at index 1 matters.
  const json changes[] = {
      {"create_entity", {{"entityType", "grantor"}, {"trustId", trust_}, {"name", "G2"}, {"data", {{"city", "X"}}}}},
      {"update_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust_}, {"data", {{"name", "G3"}}}}},
      {"delete_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust_}}},
  };
  for (const json& change : changes) {
    EXPECT_EQ(app_.error(change[0].get<std::string>(), change[1]), "disk I/O error") << change[0];
    // Compared with the same total on each pass, so a remnant of one command would also show in
    // the next.
    EXPECT_EQ(stored_rows(*this), before) << change[0];
  }
  // A changed name or text leaves the counts alone, so the values are read back too.
  EXPECT_EQ(cell("SELECT name AS v FROM grantors WHERE id = ?1", grantor), "text:G");
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), versions);
  EXPECT_EQ(cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_), before_terms);

  // The database is usable again once the fault is gone.
  sql("DROP TRIGGER fault");
  // The same update that failed above now succeeds, which shows that the failure came from the
  // trigger and that no open transaction was left behind.
  EXPECT_EQ(app_.ok("update_entity", changes[1][1]), grantor);
  EXPECT_EQ(cell("SELECT name AS v FROM grantors WHERE id = ?1", grantor), "text:G3");
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), versions + 1);
}

TEST_F(Entities, DeletionRespectsLinks) {
  const std::string asset = create("asset", "A", {{"type", "bank"}});
  const std::string b1 = create("beneficiary", "B1", json::object());
  const std::string b2 = create("beneficiary", "B2", json::object());
  app_.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {b1, b2}}});
  // While the asset still links to B1, the foreign key refuses the deletion. Deleting the asset
  // removes its links, and only then can the same deletion succeed, so the order of these steps is
  // the test.
  EXPECT_EQ(app_.error("delete_entity", {{"entityType", "beneficiary"}, {"id", b1}, {"trustId", trust_}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM beneficiaries WHERE id = ?1", b1), 1);
  app_.ok("delete_entity", {{"entityType", "asset"}, {"id", asset}, {"trustId", trust_}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries"), 0);
  app_.ok("delete_entity", {{"entityType", "beneficiary"}, {"id", b1}, {"trustId", trust_}});

  const std::string grantor = create("grantor", "G", json::object());
  // Creating the grantor already stored version 1, so with these two there are three versions for
  // the deletion to remove.
  app_.ok("create_grantor_version", {{"grantorId", grantor}});
  app_.ok("create_grantor_version", {{"grantorId", grantor}});
  app_.ok("delete_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust_}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), 0);
}

TEST_F(Entities, ListingFailsWholeOnAnUnreadableRow) {
  const std::string other = app_.ok("create_trust", {{"name", "Other"}, {"trustType", "living"}})["id"];
  // Placed in the other trust so that the empty lists below also prove that the listing filters by
  // trust.
  create("trustee", "Elsewhere", json::object(), other);
  const json empty = app_.ok("get_entities", {{"trustId", trust_}});
  for (const char* list : {"beneficiaries", "trustees", "grantors", "representatives", "trust_protectors", "assets",
                           "documents", "meeting_minutes"})
    EXPECT_EQ(empty[list], json::array()) << list;
  // An unknown trust is an error, unlike a known trust without entities, which gives an empty
  // array for each kind.
  EXPECT_EQ(app_.error("get_entities", {{"trustId", "nope"}}), "Query returned no rows");

  create("beneficiary", "B", {{"percentage", 10}});
  const std::string minute = create("meeting_minute", "M", json::object());
  // Written by SQL because the create and update commands would store this value as NULL. One bad
  // count fails the whole listing, including the readable beneficiary.
  sql("UPDATE meeting_minutes SET votes_against = 5000000000 WHERE id = ?1", {minute});
  EXPECT_EQ(app_.error("get_entities", {{"trustId", trust_}}), "Integer 5000000000 out of range at index 12");
  // The first fault is cleared so that the next error can come only from the percentage.
  sql("UPDATE meeting_minutes SET votes_against = NULL WHERE id = ?1", {minute});
  // SQLite keeps text that does not look like a number as text even in a REAL column, so the
  // update succeeds and the fault appears only when the row is read.
  sql("UPDATE beneficiaries SET percentage = 'lots' WHERE trust_id = ?1", {trust_});
  EXPECT_EQ(app_.error("get_entities", {{"trustId", trust_}}),
            "Invalid column type Text at index: 11, name: percentage");
}

}  // namespace
}  // namespace brindlemar
