// Shared helpers for the trust and entity tests: a TestApp with one trust and direct looks at
// the database through the app's own connection.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "db/statement.h"
#include "support/test_db.h"

namespace brindlemar::testing {

class TrustFixture : public ::testing::Test {
 public:
  void SetUp() override { trust_ = app_.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"]; }

  std::string create(const std::string& kind, const std::string& name, const nlohmann::json& data,
                     const std::optional<std::string>& trust = std::nullopt) {
    const nlohmann::json id = app_.ok(
        "create_entity", {{"entityType", kind}, {"trustId", trust.value_or(trust_)}, {"name", name}, {"data", data}});
    return id.is_string() ? id.get<std::string>() : std::string();
  }

  void sql(const std::string& text, std::initializer_list<std::string_view> params = {}) {
    auto guard = app_.db().lock();
    auto done = execute_sql(guard->conn(), text, params);
    ASSERT_TRUE(done) << text << ": " << done.error();
  }

  // "typeof:value" of the first column of the first row ("none" when there is no row).
  std::string cell(const std::string& query, std::string_view param) {
    auto guard = app_.db().lock();
    auto stmt = Statement::prepare(guard->conn(), "SELECT typeof(v) || ':' || COALESCE(v, '') FROM (" + query + ")");
    EXPECT_TRUE(stmt) << query << ": " << (stmt ? "" : stmt.error());
    if (!stmt) return "error";
    EXPECT_TRUE(stmt->bind_text(1, param));
    auto row = stmt->step();
    if (!row || *row != StepResult::Row) return "none";
    return *stmt->text(0);
  }

  std::int64_t count(const std::string& query, std::string_view param = "") {
    auto guard = app_.db().lock();
    auto stmt = Statement::prepare(guard->conn(), query);
    EXPECT_TRUE(stmt) << query;
    if (sqlite3_bind_parameter_count(stmt->raw()) > 0) {
      EXPECT_TRUE(stmt->bind_text(1, param));
    }
    EXPECT_TRUE(stmt->step());
    return *stmt->int64(0);
  }

  TestApp app_;
  std::string trust_;
};

}  // namespace brindlemar::testing
