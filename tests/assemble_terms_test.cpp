/*
 * Checks assemble_terms, which builds a trust's terms text from its clause configuration, the
 * templates and the included amendment clauses. The fixture puts one trust and four templates into
 * a test database. Each table case then goes through run, which clears what the previous case
 * left, stores the new rows and returns the answer of assemble_terms. Cases compare the whole
 * text, so order, separators and fallbacks are checked together, and failing cases compare the
 * error text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/statement.h"
#include "services/terms_service/assemble_terms.h"
#include "support/test_db.h"

using brindlemar::testing::TestApp;

namespace brindlemar {
namespace {

// One amendment clause to store. Rows that repeat an amendment name share a single amendments row,
// so amendment_created counts only in the first of them, while clause_created belongs to each row.
struct AmendmentClauseRow {
  std::string amendment;  // amendment name; its created_at orders the amendments
  std::string amendment_created;
  std::string new_text;
  std::string clause_created;
  bool included;
};

struct TermsCase {
  // Label printed with a failed expectation, since all the table cases run inside one test.
  const char* what;
  // Absent stores NULL as the trust's state, which is different from an empty text.
  std::optional<std::string> state;
  std::optional<std::string> clauses;  // absent: the trust has no configuration row
  std::vector<AmendmentClauseRow> amendments;
  std::string expected;  // the terms, or the error text when `fails`
  bool fails = false;
};

// One fixture object serves a whole test, so the cases of a table share its database and its
// trust; run has to undo one case before the next.
class AssembleTerms : public ::testing::Test {
 protected:
  void SetUp() override {
    trust_id_ = app_.ok("create_trust", {{"name", "T"}, {"trustType", "living"}})["id"];
    auto guard = app_.db().lock();
    sqlite3* conn = guard->conn();
    // Each row holds an id, the default terms and the state variations. The variations of t_var
    // give a usable text, an empty text and a number, and those of t_bad_var do not parse, so each
    // fallback has a template that reaches it.
    const char* templates[][3] = {
        {"t_alpha", "Alpha", nullptr},
        {"t_beta", "Beta", nullptr},
        {"t_var", "Default", R"({"CA":"California","TX":"","NY":5})"},
        {"t_bad_var", "Plain", "not json"},
    };
    for (const auto& t : templates) {
      auto stmt =
          Statement::prepare(conn,
                             "INSERT INTO templates (id, name, type, default_terms, state_variations, category) "
                             "VALUES (?1, ?1, 'clause', ?2, ?3, 'test')");
      ASSERT_TRUE(stmt) << stmt.error();
      ASSERT_TRUE(stmt->bind_text(1, t[0]));
      ASSERT_TRUE(stmt->bind_text(2, t[1]));
      // A null pointer means no variations at all and is stored as NULL.
      ASSERT_TRUE(t[2] ? stmt->bind_text(3, t[2]) : stmt->bind_null(3));
      ASSERT_TRUE(stmt->execute()) << t[0];
    }
  }

  // Loads one case and returns the terms or the error text. It uses EXPECT rather than ASSERT
  // because the gtest ASSERT macros return without a value and do not compile in a function that
  // returns one.
  std::expected<std::string, std::string> run(const TermsCase& c) {
    auto guard = app_.db().lock();
    sqlite3* conn = guard->conn();
    // Clause rows refer to amendments through amendment_id, so they are deleted before the rows
    // they refer to.
    EXPECT_TRUE(execute_sql(conn, "DELETE FROM amendment_clauses"));
    EXPECT_TRUE(execute_sql(conn, "DELETE FROM amendments"));
    EXPECT_TRUE(execute_sql(conn, "DELETE FROM trust_clause_configs WHERE trust_id = ?1", {trust_id_}));
    if (c.clauses) {
      EXPECT_TRUE(execute_sql(conn, "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?1, ?2)",
                              {trust_id_, *c.clauses}));
    }
    // The state is written for every case, NULL included; otherwise a case without a state would
    // run with the state of the case before it.
    auto stmt = Statement::prepare(conn, "UPDATE trusts SET state = ?1 WHERE id = ?2");
    EXPECT_TRUE(c.state ? stmt->bind_text(1, *c.state) : stmt->bind_null(1));
    EXPECT_TRUE(stmt->bind_text(2, trust_id_));
    EXPECT_TRUE(stmt->execute());
    // Numbers the clause ids within one case. It can restart at 0 because the table was emptied
    // above.
    int n = 0;
    for (const auto& a : c.amendments) {
      const std::string amendment_id = "a-" + a.amendment;
      // A second clause of the same amendment derives the same id, so its insert is ignored: two
      // rows named First give one amendment a-First with two clauses.
      EXPECT_TRUE(
          execute_sql(conn, "INSERT OR IGNORE INTO amendments (id, trust_id, name, created_at) VALUES (?1, ?2, ?3, ?4)",
                      {amendment_id, trust_id_, a.amendment, a.amendment_created}));
      EXPECT_TRUE(execute_sql(
          conn,
          "INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, created_at, "
          "is_included_in_terms) VALUES (?1, ?2, 'c', 'modify', ?3, ?4, ?5)",
          {"ac-" + std::to_string(n++), amendment_id, a.new_text, a.clause_created, a.included ? "1" : "0"}));
    }
    // The connection is used while the guard is still held; it is released only when run returns.
    return assemble_terms(conn, trust_id_);
  }

  TestApp app_;
  std::string trust_id_;
};

TEST_F(AssembleTerms, ReadsTheClauseConfigurationByItsRules) {
  // The heading starts with its own newline. After a clause, which ends in two newlines, it
  // therefore stands below two blank lines.
  const std::string amendment_heading = "\n--- Amendment: First ---\n\n";
  // Orders are compared as signed 32-bit values. 4294967298 is 2^32 + 2 and counts as 2, while
  // 2147483648 is 2^31 and becomes -2147483648, the lowest. 18446744073709551615 exceeds the
  // signed 64-bit range and counts as 0, not as -1, so "huge" keeps its listed place after the
  // other zeros and before "one".
  const TermsCase cases[] = {
      {"empty configuration", std::nullopt, "[]", {}, ""},
      {"included only for literal true",
       std::nullopt,
       R"([{"clause_id":"t_alpha","is_included":true,"order":1},
           {"clause_id":"t_beta","is_included":false,"order":2},
           {"clause_id":"t_beta","is_included":"true","order":3},
           {"clause_id":"t_beta","is_included":1,"order":4},
           {"clause_id":"t_beta","is_included":null,"order":5},
           {"clause_id":"t_beta","order":6},
           "not an object", 7, null])",
       {},
       "Alpha\n\n"},
      {"sorted by order, stable among equals",
       std::nullopt,
       R"([{"clause_id":"t_alpha","is_included":true,"order":2},
           {"custom_text":"B","is_included":true,"order":1},
           {"custom_text":"C","is_included":true,"order":1}])",
       {},
       "B\n\nC\n\nAlpha\n\n"},
      {"non-integer orders count as 0; -1 sorts before 0",
       std::nullopt,
       R"([{"custom_text":"float","is_included":true,"order":2.0},
           {"custom_text":"string","is_included":true,"order":"2"},
           {"custom_text":"null","is_included":true,"order":null},
           {"custom_text":"missing","is_included":true},
           {"custom_text":"one","is_included":true,"order":1},
           {"custom_text":"minus","is_included":true,"order":-1},
           {"custom_text":"huge","is_included":true,"order":18446744073709551615}])",
       {},
       "minus\n\nfloat\n\nstring\n\nnull\n\nmissing\n\nhuge\n\none\n\n"},
      {"orders narrowed to their low 32 bits",
       std::nullopt,
       R"([{"custom_text":"two","is_included":true,"order":4294967298},
           {"custom_text":"one","is_included":true,"order":1},
           {"custom_text":"most negative","is_included":true,"order":2147483648}])",
       {},
       "most negative\n\none\n\ntwo\n\n"},
      {"custom text verbatim; empty, null or non-string custom text uses the template",
       std::nullopt,
       R"([{"clause_id":"no_such_template","custom_text":"   ","is_included":true,"order":1},
           {"clause_id":"t_alpha","custom_text":"","is_included":true,"order":2},
           {"clause_id":"t_beta","custom_text":null,"is_included":true,"order":3},
           {"clause_id":"t_alpha","custom_text":5,"is_included":true,"order":4}])",
       {},
       "   \n\nAlpha\n\nBeta\n\nAlpha\n\n"},
      {"state variant for an exact state", "CA", R"([{"clause_id":"t_var","is_included":true}])", {}, "California\n\n"},
      {"state compared exactly", "ca", R"([{"clause_id":"t_var","is_included":true}])", {}, "Default\n\n"},
      {"state not trimmed", " CA", R"([{"clause_id":"t_var","is_included":true}])", {}, "Default\n\n"},
      {"no state", std::nullopt, R"([{"clause_id":"t_var","is_included":true}])", {}, "Default\n\n"},
      {"empty variant is used", "TX", R"([{"clause_id":"t_var","is_included":true}])", {}, "\n\n"},
      {"non-string variant falls back", "NY", R"([{"clause_id":"t_var","is_included":true}])", {}, "Default\n\n"},
      {"unparsable variants fall back", "CA", R"([{"clause_id":"t_bad_var","is_included":true}])", {}, "Plain\n\n"},
      {"amendment parts last whatever the orders",
       std::nullopt,
       R"([{"clause_id":"t_alpha","is_included":true,"order":2147483647},
           {"clause_id":"t_beta","is_included":true,"order":-5}])",
       {{"First", "2024-01-01T00:00:00+00:00", "New", "2024-01-01T00:00:00+00:00", true},
        {"First", "2024-01-01T00:00:00+00:00", "Left out", "2024-01-02T00:00:00+00:00", false}},
       "Beta\n\nAlpha\n\n" + amendment_heading + "New\n\n"},
      {"newer amendment first, its older clause first",
       std::nullopt,
       "[]",
       {{"Old", "2024-01-01T00:00:00+00:00", "old-1", "2024-01-01T00:00:00+00:00", true},
        {"New", "2024-06-01T00:00:00+00:00", "new-2", "2024-06-02T00:00:00+00:00", true},
        {"New", "2024-06-01T00:00:00+00:00", "new-1", "2024-06-01T00:00:00+00:00", true}},
       "\n--- Amendment: New ---\n\nnew-1\n\n\n--- Amendment: New ---\n\nnew-2\n\n"
       "\n--- Amendment: Old ---\n\nold-1\n\n"},
      {"an unknown template fails the whole assembly",
       std::nullopt,
       R"([{"clause_id":"t_alpha","is_included":true},{"clause_id":"missing","is_included":true}])",
       {},
       "Query returned no rows",
       true},
      {"no configuration row", std::nullopt, std::nullopt, {}, "Query returned no rows", true},
      {"configuration that is not an array",
       std::nullopt,
       R"({"a":1})",
       {},
       "invalid type: object, expected a sequence",
       true},
  };
  // A case that succeeds or fails against expectation ends the test, because there is no text or
  // error to compare; a wrong text is reported and the loop goes on.
  for (const TermsCase& c : cases) {
    auto terms = run(c);
    if (c.fails) {
      ASSERT_FALSE(terms) << c.what << ": " << *terms;
      EXPECT_EQ(terms.error(), c.expected) << c.what;
    } else {
      ASSERT_TRUE(terms) << c.what << ": " << terms.error();
      EXPECT_EQ(*terms, c.expected) << c.what;
    }
  }
}

TEST_F(AssembleTerms, UnparsableConfigurationFailsWithTheReadersMessage) {
  // The expected text is left empty and unused, since only a fragment of the parser's message is
  // looked for.
  auto terms = run({"invalid JSON", std::nullopt, "[{", {}, ""});
  ASSERT_FALSE(terms);
  EXPECT_NE(terms.error().find("parse error"), std::string::npos) << terms.error();
}

}  // namespace
}  // namespace brindlemar
