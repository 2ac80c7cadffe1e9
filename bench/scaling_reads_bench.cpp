// Cases "parties-read" and "audit-read": two reads whose cost must follow what they return, not
// the size of the rest of the file. Each is timed on a large file ("ours") against a small one
// ("baseline") in the same run, through the bridge as the page calls it:
// Each timed run makes the call 20 times.
//   parties-read  get_entities for one trust with five rows of each of its eight kinds, in a file
//                 of 5,000 such trusts against one of 50; limit 1.5
//   audit-read    get_audit_logs (the newest 100) from a log of 50,000 entries against one of 500;
//                 limit 2.0
// Each run is checked: the same trust's 40 rows, or the 100 newest entries newest first.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "db/database.h"
#include "encryption/encryption_state.h"
#include "lib/bridge.h"
#include "models/uuid.h"

namespace brindlemar::bench {
namespace {

constexpr std::string_view kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr int kRowsPerKind = 5;
constexpr int kEntityKinds = 8;
constexpr int kAuditShown = 100;
// Each timed run makes the call this many times: one call takes well under a millisecond, too
// short to time alone on a shared machine.
constexpr int kCallsPerRun = 20;

// A database file in a folder of its own, removed with it.
struct BenchFile {
  std::filesystem::path dir;
  std::unique_ptr<Database> db;

  static std::expected<BenchFile, std::string> open() {
    BenchFile file;
    file.dir = std::filesystem::temp_directory_path() / ("brindlemar-bench-" + new_uuid_v4());
    std::filesystem::create_directories(file.dir);
    auto opened = open_database(file.dir / "brindlemar.db");
    if (!opened) return std::unexpected(opened.error());
    file.db = std::move(*opened);
    return file;
  }
  void fill(const std::string& sql) {
    auto guard = db->lock();
    exec_sql(guard->conn(), "PRAGMA synchronous = OFF");
    exec_sql(guard->conn(), "BEGIN; " + sql + " COMMIT; ANALYZE;");
  }
  BenchFile() = default;
  BenchFile(BenchFile&&) = default;
  BenchFile& operator=(BenchFile&&) = default;
  ~BenchFile() {
    db.reset();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// `trusts` trusts 't1'..'tN', each with kRowsPerKind rows of every entity kind.
std::string trusts_with_parties_sql(int trusts) {
  std::string sql = fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
      "INSERT INTO trusts (id, name, type, created_at, updated_at) "
      "SELECT 't' || i, 'Trust ' || i, 'living', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00' FROM n;",
      trusts);
  // The rows of each kind go in trust after trust, as a file that grew over the years holds them.
  const std::string rows = fmt::format(
      "FROM trusts t, (WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < {}) SELECT j FROM k)",
      kRowsPerKind);
  for (const char* table : {"beneficiaries", "trustees", "grantors", "representatives", "trust_protectors"})
    sql += fmt::format("INSERT INTO {0} (id, trust_id, name) SELECT t.id || '-{0}-' || j, t.id, 'Person ' || j {1};",
                       table, rows);
  sql += fmt::format(
      "INSERT INTO assets (id, trust_id, name, type) SELECT t.id || '-a-' || j, t.id, 'Asset', 'bank' {};", rows);
  sql += fmt::format(
      "INSERT INTO documents (id, trust_id, name, type) SELECT t.id || '-d-' || j, t.id, 'Will', 'will' {};", rows);
  sql += fmt::format(
      "INSERT INTO meeting_minutes (id, trust_id, meeting_date) SELECT t.id || '-m-' || j, t.id, '2024-03-01' {};",
      rows);
  return sql;
}

// `entries` audit entries of one trust, their times in no particular order of insertion.
std::string audit_log_sql(int entries) {
  return fmt::format(
      "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'Trust', 'living', 'c', 'u');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, details, timestamp) "
      "SELECT 'l' || i, 't1', 'update', 'trust', 't1', 'Updated trust: t1', "
      "strftime('%Y-%m-%dT%H:%M:%S+00:00', '2020-01-01', '+' || ((i * 7919) % {0}) || ' minutes') FROM n;",
      entries);
}

std::size_t entity_count(const nlohmann::json& lists) {
  std::size_t n = 0;
  for (const auto& [key, value] : lists.items())
    if (value.is_array()) n += value.size();
  return n;
}

// A side that calls `command` with `args` through the bridge on `file`, kCallsPerRun times, and
// checks the last reply.
Side bridge_side(BenchFile& file, std::string command, nlohmann::json args,
                 std::function<Check(const nlohmann::json&)> check_reply) {
  auto state = std::make_shared<AppState>();
  state->db = file.db.get();
  auto reply = std::make_shared<Reply>(Reply{false, {}});
  return {
      .work =
          [=] {
            for (int i = 0; i < kCallsPerRun; ++i) *reply = bridge_invoke(*state, command, Payload(args));
          },
      .check = [=]() -> Check {
        if (!reply->ok) return std::unexpected(command + " answered " + reply->text.substr(0, 200));
        return check_reply(nlohmann::json::parse(reply->text));
      },
  };
}

Result run_parties_read() {
  const std::string method = fmt::format(
      "get_entities through the bridge, 20 calls a run, for one trust with {} rows of each of its {} kinds; ours = in "
      "a file of 5,000 "
      "such trusts, baseline = in a file of 50",
      kRowsPerKind, kEntityKinds);
  auto large = BenchFile::open();
  auto small = BenchFile::open();
  if (!large) return failed(method, large.error());
  if (!small) return failed(method, small.error());
  large->fill(trusts_with_parties_sql(5000));
  small->fill(trusts_with_parties_sql(50));
  reset_encryption_state();
  set_encryption_key(*DataKey::from_hex(kKey));
  const auto holds_one_trust = [](const nlohmann::json& lists) -> Check {
    const std::size_t n = entity_count(lists);
    return expect(n == kRowsPerKind * kEntityKinds, fmt::format("the reply holds {} entities", n));
  };
  // A trust in the middle of the file.
  Side ours = bridge_side(*large, "get_entities", {{"trustId", "t2500"}}, holds_one_trust);
  Side baseline = bridge_side(*small, "get_entities", {{"trustId", "t25"}}, holds_one_trust);
  Result result = measure({.text = method, .limit = 1.5, .warmups = 3, .pairs = 21}, ours, baseline);
  reset_encryption_state();
  return result;
}

Result run_audit_read() {
  const std::string method = fmt::format(
      "get_audit_logs (the newest {}) through the bridge, 20 calls a run; ours = from a log of 50,000 entries, "
      "baseline = from one of "
      "500",
      kAuditShown);
  auto large = BenchFile::open();
  auto small = BenchFile::open();
  if (!large) return failed(method, large.error());
  if (!small) return failed(method, small.error());
  large->fill(audit_log_sql(50000));
  small->fill(audit_log_sql(500));
  const auto newest_first = [](const nlohmann::json& entries) -> Check {
    if (!entries.is_array() || entries.size() != kAuditShown)
      return std::unexpected(fmt::format("the reply holds {} entries", entries.size()));
    for (std::size_t i = 1; i < entries.size(); ++i)
      if (entries[i - 1]["timestamp"] < entries[i]["timestamp"]) return std::unexpected("not newest first");
    return {};
  };
  Side ours = bridge_side(*large, "get_audit_logs", nlohmann::json::object(), newest_first);
  Side baseline = bridge_side(*small, "get_audit_logs", nlohmann::json::object(), newest_first);
  return measure({.text = method, .limit = 2.0, .warmups = 3, .pairs = 21}, ours, baseline);
}

Register parties_read_case{"parties-read", run_parties_read};
Register audit_read_case{"audit-read", run_audit_read};

}  // namespace
}  // namespace brindlemar::bench
