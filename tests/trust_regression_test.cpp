// A party change whose transaction the database ended part-way (a failed write SQLite answers by
// rolling the whole transaction back, as it does for an I/O error or a full disk) answers an
// error and leaves every row as it was, although the change's body goes on past the failure it
// does not check (the version history and the audit trail never fail their change). The failure
// is a trigger that rolls back, at the writes the bodies pass over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/statement.h"
#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

using TrustRegression = testing::TrustFixture;

// What a failed grantor change must leave as it was: the trust with its terms, its grantors,
// their versions and the audit trail.
std::vector<testing::TextRow> stored_state(testing::TestApp& app) {
  std::vector<testing::TextRow> rows;
  for (const char* sql : {"SELECT * FROM trusts ORDER BY id", "SELECT * FROM grantors ORDER BY id",
                          "SELECT * FROM grantor_versions ORDER BY id", "SELECT * FROM audit_logs ORDER BY id"}) {
    for (auto& row : app.query_rows(sql)) rows.push_back(std::move(row));
    rows.push_back({std::string("--")});
  }
  return rows;
}

TEST_F(TrustRegression, AGrantorUpdateThatAnswersAnErrorLeavesTheGrantorAsItWas) {
  const std::string gail = create("grantor", "Gail", {{"address", "1 Old Road"}});
  // The version written before the details are overwritten fails and ends the transaction.
  sql("CREATE TRIGGER fail_version BEFORE INSERT ON grantor_versions "
      "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
  const auto before = stored_state(app_);

  EXPECT_EQ(app_.error("update_entity", {{"entityType", "grantor"},
                                         {"id", gail},
                                         {"trustId", trust_},
                                         {"data", {{"name", "Gail"}, {"address", "1 New Road"}}}}),
            kChangeNotSavedText);
  EXPECT_EQ(stored_state(app_), before);

  // The connection commits again once the failed change is over.
  sql("DROP TRIGGER fail_version");
  app_.ok("update_entity", {{"entityType", "grantor"},
                            {"id", gail},
                            {"trustId", trust_},
                            {"data", {{"name", "Gail"}, {"address", "1 New Road"}}}});
  EXPECT_NE(stored_state(app_), before);
}

TEST_F(TrustRegression, AGrantorVersionsRestoreThatAnswersAnErrorLeavesTheGrantorAsItWas) {
  const std::string gail = create("grantor", "Gail", {{"address", "1 Old Road"}});
  app_.ok("update_entity", {{"entityType", "grantor"},
                            {"id", gail},
                            {"trustId", trust_},
                            {"data", {{"name", "Gail"}, {"address", "2 Next Road"}}}});
  const json versions = app_.ok("get_grantor_versions", {{"grantorId", gail}, {"entityType", "grantor"}});
  ASSERT_FALSE(versions.empty());
  const json oldest = versions.back();
  // The audit entry of the version the restore keeps first fails and ends the transaction; the
  // restore writes the old details after it.
  sql("CREATE TRIGGER fail_version_audit BEFORE INSERT ON audit_logs WHEN NEW.entity_type = 'grantor_version' "
      "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END");
  const auto before = stored_state(app_);

  EXPECT_EQ(app_.error("restore_grantor_version", {{"versionId", oldest["id"]}}), kChangeNotSavedText);
  EXPECT_EQ(stored_state(app_), before);
}

// The terms are rebuilt in the change's own transaction: a rebuild whose write ends it leaves
// neither the new details nor the terms, never the new details with the terms of before.
TEST_F(TrustRegression, AGrantorUpdateAndItsTermsAreStoredTogether) {
  const std::string gail = create("grantor", "Gail", {{"address", "1 Old Road"}});
  sql("CREATE TRIGGER fail_terms BEFORE UPDATE OF terms ON trusts "
      "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END");
  const auto before = stored_state(app_);
  EXPECT_EQ(app_.error("update_entity",
                       {{"entityType", "grantor"}, {"id", gail}, {"trustId", trust_}, {"data", {{"name", "Gail B"}}}}),
            kChangeNotSavedText);
  EXPECT_EQ(stored_state(app_), before);

  // A rebuild refused without ending the transaction keeps the terms and lets the change stand.
  sql("DROP TRIGGER fail_terms");
  sql("CREATE TRIGGER refuse_terms BEFORE UPDATE OF terms ON trusts "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::string terms = cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_);
  app_.ok("update_entity",
          {{"entityType", "grantor"}, {"id", gail}, {"trustId", trust_}, {"data", {{"name", "Gail B"}}}});
  EXPECT_EQ(cell("SELECT name AS v FROM grantors WHERE id = ?1", gail), "text:Gail B");
  EXPECT_EQ(cell("SELECT terms AS v FROM trusts WHERE id = ?1", trust_), terms);
}

}  // namespace
}  // namespace brindlemar
