/*
 * Exercises the trust commands through a TestApp that each test creates for itself, comparing
 * their JSON answers with rows read straight from SQLite. Commands go through app.ok or app.error,
 * while the small helpers hold the database lock for one statement, to inspect stored columns or
 * to put rows into unusual states. The tests follow a trust from creation and its default clause
 * list through listing and updating to deletion, including a delete that is refused and must leave
 * the trust whole.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/statement.h"
#include "support/test_db.h"

using brindlemar::testing::TestApp;
using nlohmann::json;

namespace brindlemar {
namespace {

// Creates a trust through the command and returns its id. Keys in `extra` win over the defaults,
// because update overwrites on a clash: {"name": "X"} replaces "Family Trust" and keeps the type.
// update throws on anything but an object, so the default is an empty object and not null.
std::string new_trust(TestApp& app, const std::string& type = "living", const json& extra = json::object()) {
  json args = {{"name", "Family Trust"}, {"trustType", type}};
  args.update(extra);
  return app.ok("create_trust", args)["id"];
}

// Returns column 0 of the first row, with "<null>" in place of SQL NULL. `param` is bound
// unconditionally, so the query needs a ?1. stmt is declared after guard and therefore destroyed
// before it, while the lock is still held.
std::string column_text(TestApp& app, const std::string& sql, const std::string& param) {
  auto guard = app.db().lock();
  auto stmt = Statement::prepare(guard->conn(), sql);
  EXPECT_TRUE(stmt) << stmt.error();
  EXPECT_TRUE(stmt->bind_text(1, param));
  auto row = stmt->step();
  EXPECT_TRUE(row && *row == StepResult::Row) << sql;
  auto text = stmt->optional_text(0);
  return text && *text ? **text : std::string("<null>");
}

// Meant for COUNT(*) queries: without GROUP BY they give a row even when nothing matches, so
// "none" arrives as 0 and not as a missing row. The query needs a ?1 here too.
std::int64_t count_rows(TestApp& app, const std::string& sql, const std::string& param) {
  auto guard = app.db().lock();
  auto stmt = Statement::prepare(guard->conn(), sql);
  EXPECT_TRUE(stmt) << stmt.error();
  EXPECT_TRUE(stmt->bind_text(1, param));
  EXPECT_TRUE(stmt->step());
  return *stmt->int64(0);
}

// Changes rows without going through a command. ASSERT_TRUE returns from this function only: a
// failed statement marks the test as failed, but the caller's next lines still run.
void sql(TestApp& app, const std::string& text, std::initializer_list<std::string_view> params = {}) {
  auto guard = app.db().lock();
  auto done = execute_sql(guard->conn(), text, params);
  ASSERT_TRUE(done) << text << ": " << done.error();
}

TEST(TrustCreation, StoresTheRecordItReturns) {
  TestApp app;
  // The empty name is kept as given, not refused or turned into null, and the single effectiveDate
  // fills both date columns.
  const json created =
      app.ok("create_trust", {{"name", ""}, {"trustType", "living"}, {"state", "CA"}, {"effectiveDate", "2024-05-01"}});
  EXPECT_EQ(created["name"], "");
  EXPECT_EQ(created["established_date"], "2024-05-01");
  EXPECT_EQ(created["effective_date"], "2024-05-01");
  EXPECT_EQ(created["trust_settings"], R"({"auto_regenerate":true})");
  EXPECT_EQ(created["is_draft"], true);
  EXPECT_EQ(created["is_encrypted"], false);
  EXPECT_EQ(created["terms_notarized"], false);
  EXPECT_EQ(created["terms"], nullptr);
  EXPECT_EQ(created["created_at"], created["updated_at"]);
  EXPECT_EQ(app.ok("get_trust", {{"id", created["id"]}}), created);

  // An explicit null and an absent key end alike: state and both dates read back as null, with no
  // date taken from the clock.
  const json plain = app.ok("create_trust", {{"name", "P"}, {"trustType", "x"}, {"state", nullptr}});
  EXPECT_EQ(plain["state"], nullptr);
  EXPECT_EQ(plain["established_date"], nullptr);
  EXPECT_EQ(plain["effective_date"], nullptr);

  // Filtering by trust keeps the second trust's entry out, hence exactly one. Its details end in a
  // space because the empty name follows the prefix.
  const json audit = app.ok("get_audit_logs", {{"trustId", created["id"]}});
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["action"], "create");
  EXPECT_EQ(audit[0]["entity_type"], "trust");
  EXPECT_EQ(audit[0]["details"], "Created trust: ");
}

TEST(TrustCreation, DefaultClauseConfigurationFollowsTheTrustType) {
  TestApp app;
  // `entries` counts the whole stored list, while `core` names its core clauses in stored order;
  // the vectors are compared element by element, so order matters.
  struct Case {
    std::string type;
    std::size_t entries;
    std::vector<std::string> core;
    bool has_revocability;
    bool has_irrevocability;
  };
  // The counts follow from the two opposing statements: "Living" keeps both and has 25 entries, a
  // type that drops one has 24, and "custom" drops both and has 23. "Living" differs from "living"
  // because the type is matched with regard to case.
  const Case cases[] = {
      {"living",
       24,
       {"grantor_identification", "revocability_statement", "trust_declaration", "trust_effective_date"},
       true,
       false},
      {"revocable",
       24,
       {"grantor_identification", "revocability_statement", "trust_declaration", "trust_effective_date"},
       true,
       false},
      {"irrevocable",
       24,
       {"grantor_identification", "irrevocability_statement", "trust_declaration", "trust_effective_date"},
       false,
       true},
      {"special_needs",
       24,
       {"grantor_identification", "irrevocability_statement", "trust_declaration", "trust_effective_date"},
       false,
       true},
      {"custom", 23, {"grantor_identification", "trust_declaration", "trust_effective_date"}, false, false},
      {"Living",
       25,
       {"grantor_identification", "irrevocability_statement", "revocability_statement", "trust_declaration",
        "trust_effective_date"},
       true,
       true},
  };
  for (const Case& c : cases) {
    const std::string id = new_trust(app, c.type);
    const json config =
        json::parse(column_text(app, "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", id));
    ASSERT_EQ(config.size(), c.entries) << c.type;
    std::vector<std::string> core;
    bool revocability = false, irrevocability = false, spendthrift = false;
    for (std::size_t i = 0; i < config.size(); ++i) {
      const json& entry = config[i];
      // Positions are stored from 1 without gaps, so index 0 must hold order 1.
      EXPECT_EQ(entry["order"], i + 1) << c.type;
      EXPECT_EQ(entry["custom_text"], nullptr);
      // Core clauses start switched on and the rest start switched off, though still listed.
      EXPECT_EQ(entry["is_included"], entry["category"] == "core") << c.type << " " << entry.dump();
      if (entry["category"] == "core") core.push_back(entry["clause_id"]);
      revocability |= entry["clause_id"] == "revocability_statement";
      irrevocability |= entry["clause_id"] == "irrevocability_statement";
      if (entry["clause_id"] == "spendthrift_clause") {
        spendthrift = true;
        // The spendthrift clause comes last, so its order equals the list's length: 24 for
        // "living", 25 for "Living".
        EXPECT_EQ(entry["order"], c.entries) << c.type;
      }
    }
    EXPECT_EQ(core, c.core) << c.type;
    EXPECT_EQ(revocability, c.has_revocability) << c.type;
    EXPECT_EQ(irrevocability, c.has_irrevocability) << c.type;
    EXPECT_TRUE(spendthrift) << c.type;
  }

  // The exact stored text of a living trust's first entry: compact, keys sorted.
  const std::string living = new_trust(app, "living");
  const std::string text = column_text(app, "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", living);
  const std::string first_entry =
      R"([{"category":"core","clause_id":"grantor_identification","custom_text":null,"is_included":true,"order":1},)";
  EXPECT_EQ(text.substr(0, first_entry.size()), first_entry);
}

TEST(TrustCreation, EmptyCatalogueGivesTheFallbackEntryAndAmendmentClausesStayOut) {
  TestApp app;
  // Leaves trust_declaration as the one template outside the amendment category, so the list
  // shrinks to a single entry.
  sql(app, "UPDATE templates SET category = 'amendment' WHERE id <> 'trust_declaration'");
  const std::string one = new_trust(app, "living");
  EXPECT_EQ(json::parse(column_text(app, "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", one)).size(),
            1u);
  // With no templates left, creation still succeeds and stores a fixed core entry. A new trust is
  // needed, as the list is written at creation.
  sql(app, "DELETE FROM templates");
  const std::string id = new_trust(app, "living");
  EXPECT_EQ(column_text(app, "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1", id),
            R"([{"category":"core","clause_id":"core_id","custom_text":null,"is_included":true,"order":1}])");
}

TEST(TrustRecords, ListsNewestChangeFirstAndReadsOddColumns) {
  TestApp app;
  EXPECT_EQ(app.ok("get_trusts"), json::array());
  const std::string first = new_trust(app);
  const std::string second = new_trust(app);
  // Updating the older trust moves it ahead of the newer one, which an order by creation would not
  // do.
  app.ok("update_trust", {{"id", first}, {"name", "Renamed"}});
  json trusts = app.ok("get_trusts");
  ASSERT_EQ(trusts.size(), 2u);
  EXPECT_EQ(trusts[0]["id"], first);
  EXPECT_EQ(trusts[1]["id"], second);

  // A text in terms_notarized reads as null and never fails the row.
  sql(app, "UPDATE trusts SET terms_notarized = 'yes' WHERE id = ?1", {first});
  EXPECT_EQ(app.ok("get_trust", {{"id", first}})["terms_notarized"], nullptr);
  // 5000000000 is above 2147483647, the largest signed 32-bit value; it reads as null instead of
  // being cut down to fit.
  sql(app, "UPDATE trusts SET terms_notarized = 5000000000 WHERE id = ?1", {first});
  EXPECT_EQ(app.ok("get_trust", {{"id", first}})["terms_notarized"], nullptr);

  // Unlike terms_notarized, is_draft may not be null. One such row fails the whole listing, even
  // though the other trust is readable, and both commands must have the column at index 9 to give
  // this text.
  sql(app, "UPDATE trusts SET is_draft = NULL WHERE id = ?1", {second});
  EXPECT_EQ(app.error("get_trusts"), "Invalid column type Null at index: 9, name: is_draft");
  EXPECT_EQ(app.error("get_trust", {{"id", second}}), "Invalid column type Null at index: 9, name: is_draft");
  EXPECT_EQ(app.error("get_trust", {{"id", "nope"}}), "Query returned no rows");
}

TEST(TrustRecords, UpdateWritesGivenFieldsWithOneTimestamp) {
  TestApp app;
  const std::string id = new_trust(app);
  const json before = app.ok("get_trust", {{"id", id}});

  // Only the id: nothing changes, one audit entry is still written.
  EXPECT_EQ(app.ok("update_trust", {{"id", id}, {"name", nullptr}}), before);

  // An empty string and false count as given values and are written; only null or an absent key
  // leaves a field alone.
  const json changed = app.ok("update_trust", {{"id", id}, {"name", "N"}, {"state", ""}, {"isDraft", false}});
  EXPECT_EQ(changed["name"], "N");
  EXPECT_EQ(changed["state"], "");
  EXPECT_EQ(changed["is_draft"], false);
  EXPECT_NE(changed["updated_at"], before["updated_at"]);

  // The first effective date also fills the empty established_date. The second finds it set and
  // leaves it at 2024-01-01.
  const json dated = app.ok("update_trust", {{"id", id}, {"effectiveDate", "2024-01-01"}});
  EXPECT_EQ(dated["established_date"], "2024-01-01");
  const json redated = app.ok("update_trust", {{"id", id}, {"effectiveDate", "2025-01-01"}});
  EXPECT_EQ(redated["effective_date"], "2025-01-01");
  EXPECT_EQ(redated["established_date"], "2024-01-01");

  const json audit = app.ok("get_audit_logs", {{"trustId", id}});
  // One creation plus four updates, the one without changes included.
  ASSERT_EQ(audit.size(), 5u);
  EXPECT_EQ(audit[0]["details"], "Updated trust: " + id);

  EXPECT_EQ(app.error("update_trust", {{"id", "missing"}, {"name", "x"}}), "Query returned no rows");
}

TEST(TrustRecords, DeleteRemovesEverythingOfTheTrustOnly) {
  TestApp app;
  const std::string keep = new_trust(app);
  const std::string gone = new_trust(app);
  // Both trusts get the same children, so whatever the delete removes from one has a counterpart
  // that must survive in the other.
  for (const std::string& trust : {keep, gone}) {
    const std::string grantor = app.ok(
        "create_entity", {{"entityType", "grantor"}, {"trustId", trust}, {"name", "G"}, {"data", json::object()}});
    app.ok("create_grantor_version", {{"grantorId", grantor}});
    const std::string asset = app.ok(
        "create_entity", {{"entityType", "asset"}, {"trustId", trust}, {"name", "A"}, {"data", {{"type", "bank"}}}});
    const std::string beneficiary = app.ok(
        "create_entity", {{"entityType", "beneficiary"}, {"trustId", trust}, {"name", "B"}, {"data", json::object()}});
    app.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {beneficiary}}});
    // The ids carry the trust's id, which keeps them distinct between the two passes and lets the
    // checks below find them.
    sql(app, "INSERT INTO amendments (id, trust_id, name) VALUES (?1, ?2, 'A')", {"am-" + trust, trust});
    sql(app, "INSERT INTO amendment_clauses (id, amendment_id, clause_id, action) VALUES (?1, ?2, 'c', 'add')",
        {"ac-" + trust, "am-" + trust});
    sql(app, "INSERT INTO amendment_signatures (id, amendment_id, signer_name) VALUES (?1, ?2, 'S')",
        {"as-" + trust, "am-" + trust});
  }
  app.ok("delete_trust", {{"id", gone}});
  const char* tables[] = {"beneficiaries",        "grantors",  "assets", "asset_beneficiaries", "amendments",
                          "trust_clause_configs", "audit_logs"};
  for (const char* table : tables) {
    EXPECT_EQ(count_rows(app, std::string("SELECT COUNT(*) FROM ") + table + " WHERE trust_id = ?1", gone), 0) << table;
    // Guards against a delete that reaches too far, and shows that the zero above does not come
    // from a table that was never filled.
    EXPECT_GT(count_rows(app, std::string("SELECT COUNT(*) FROM ") + table + " WHERE trust_id = ?1", keep), 0) << table;
  }
  // This count spans all trusts; the condition holds for every row, since 'x' is not empty, and is
  // there to use the parameter that count_rows binds.
  EXPECT_EQ(count_rows(app, "SELECT COUNT(*) FROM grantor_versions WHERE ?1 <> ''", "x"), 2);  // keep's two versions
  EXPECT_EQ(count_rows(app, "SELECT COUNT(*) FROM amendment_clauses WHERE amendment_id = ?1", "am-" + gone), 0);
  EXPECT_EQ(count_rows(app, "SELECT COUNT(*) FROM amendment_signatures WHERE amendment_id = ?1", "am-" + gone), 0);
  EXPECT_EQ(app.error("get_trust", {{"id", gone}}), "Query returned no rows");
  // Deleting an unknown id succeeds with null, whereas update_trust answers an error for one.
  EXPECT_TRUE(app.ok("delete_trust", {{"id", "never-existed"}}).is_null());
}

TEST(TrustRecords, DeleteRollsBackOnARefusedDelete) {
  TestApp app;
  const std::string a = new_trust(app);
  const std::string b = new_trust(app);
  const std::string beneficiary_of_a =
      app.ok("create_entity", {{"entityType", "beneficiary"}, {"trustId", a}, {"name", "B"}, {"data", json::object()}});
  const std::string asset_of_b =
      app.ok("create_entity", {{"entityType", "asset"}, {"trustId", b}, {"name", "A"}, {"data", {{"type", "x"}}}});
  // Ties b's asset to a's beneficiary. Deleting a would leave this link pointing at a missing row,
  // which the foreign key refuses.
  app.ok("set_asset_beneficiaries", {{"assetId", asset_of_b}, {"beneficiaryIds", {beneficiary_of_a}}});

  EXPECT_EQ(app.error("delete_trust", {{"id", a}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(app.ok("get_trust", {{"id", a}})["id"], a);
  // The entries for creating the trust and its beneficiary remain, and the refused delete adds
  // none.
  EXPECT_EQ(count_rows(app, "SELECT COUNT(*) FROM audit_logs WHERE trust_id = ?1", a), 2);

  // The same refusal found only at COMMIT (deferred foreign keys): the transaction is rolled
  // back, the commit's error is the answer, and the connection is usable afterwards.
  {
    auto guard = app.db().lock();
    ASSERT_TRUE(execute_batch(guard->conn(), "PRAGMA defer_foreign_keys = ON"));
  }
  EXPECT_EQ(app.error("delete_trust", {{"id", a}}), "FOREIGN KEY constraint failed");
  {
    auto guard = app.db().lock();
    // SQLite keeps a transaction open when its COMMIT fails on a deferred foreign key. A value of
    // 1 means none is open, so the rollback did take place.
    EXPECT_EQ(sqlite3_get_autocommit(guard->conn()), 1);
  }
  EXPECT_EQ(app.ok("get_trust", {{"id", a}})["id"], a);
  // With the check deferred, the beneficiary was already deleted inside the transaction; the
  // rollback brought it back.
  EXPECT_EQ(count_rows(app, "SELECT COUNT(*) FROM beneficiaries WHERE trust_id = ?1", a), 1);
  app.ok("update_trust", {{"id", a}, {"name", "still writable"}});
}

}  // namespace
}  // namespace brindlemar
