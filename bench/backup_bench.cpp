// Case "backup": `export_full_backup` and `import_full_backup` through the bridge for 1,000 trusts
// with ten parties each, against reading the same rows and inserting them into an empty database
// in one transaction with plain SQLite calls. Also prints the rows per second of the round trip.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "db/database.h"
#include "lib/bridge.h"
#include "models/uuid.h"

namespace brindlemar::bench {
namespace {

constexpr int kTrusts = 1000;
constexpr int kPartiesPerTrust = 10;
constexpr int kRuns = 9;  // a round trip is long enough for the machine's drift to move a median of five
constexpr const char* kPartyTables[] = {"beneficiaries", "trustees", "grantors", "representatives", "trust_protectors"};

void exec(sqlite3* conn, const std::string& sql) { sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr); }

void fill(Database& db) {
  auto guard = db.lock();
  sqlite3* conn = guard->conn();
  exec(conn, "BEGIN");
  for (int t = 0; t < kTrusts; ++t) {
    const std::string trust = new_uuid_v4();
    exec(conn, fmt::format("INSERT INTO trusts (id, name, type, state, created_at, updated_at, terms) VALUES "
                           "('{}', 'Trust {}', 'living', 'CA', '2024-01-01T00:00:00+00:00', "
                           "'2024-01-01T00:00:00+00:00', 'The terms of trust number {}')", trust, t, t));
    for (int p = 0; p < kPartiesPerTrust; ++p)
      exec(conn, fmt::format("INSERT INTO {} (id, trust_id, name, address, city, state, zip, email, phone, created_at, "
                             "updated_at) VALUES ('{}', '{}', 'Party {} of {}', '{} Long Road', 'Springfield', 'IL', "
                             "'62701', 'party{}@example.com', '555-0100', '2024-01-01T00:00:00+00:00', "
                             "'2024-01-01T00:00:00+00:00')",
                             kPartyTables[p % 5], new_uuid_v4(), trust, p, t, p, p));
  }
  exec(conn, "COMMIT");
}

// Every row of `table` from `from` read value by value and inserted into `to`.
void copy_table(sqlite3* from, sqlite3* to, const char* table) {
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(from, fmt::format("SELECT * FROM {}", table).c_str(), -1, &read, nullptr);
  const int columns = sqlite3_column_count(read);
  std::string params = "?";
  for (int i = 1; i < columns; ++i) params += ",?";
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(to, fmt::format("INSERT INTO {} VALUES ({})", table, params).c_str(), -1, &write, nullptr);
  while (sqlite3_step(read) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(read, i)) {
        case SQLITE_INTEGER: sqlite3_bind_int64(write, i + 1, sqlite3_column_int64(read, i)); break;
        case SQLITE_FLOAT: sqlite3_bind_double(write, i + 1, sqlite3_column_double(read, i)); break;
        case SQLITE_TEXT:
          sqlite3_bind_text(write, i + 1, reinterpret_cast<const char*>(sqlite3_column_text(read, i)),
                            sqlite3_column_bytes(read, i), SQLITE_TRANSIENT);
          break;
        default: sqlite3_bind_null(write, i + 1);
      }
    }
    sqlite3_step(write);
    sqlite3_reset(write);
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
}

std::unique_ptr<Database> fresh(const std::filesystem::path& path) {
  auto db = open_database(path);
  if (!db) throw std::runtime_error(db.error());
  return std::move(*db);
}

Timing run_backup() {
  const auto dir = std::filesystem::temp_directory_path() / ("brindlemar-bench-" + new_uuid_v4());
  // The databases live in a folder of their own: the backup may not be written into one.
  const auto databases = dir / "databases";
  std::filesystem::create_directories(databases);
  auto source = fresh(databases / "source.db");
  fill(*source);
  const std::string backup = (dir / "backup.json").string();

  std::vector<std::unique_ptr<Database>> targets, plain_targets;
  for (int i = 0; i < kRuns; ++i) {
    targets.push_back(fresh(databases / fmt::format("ours{}.db", i)));
    plain_targets.push_back(fresh(databases / fmt::format("plain{}.db", i)));
  }

  AppState source_state{source.get()};
  // The plain copy is timed first. Each side then runs in its own steady state: the plain copies'
  // page caches stay held by their connections, so no memory passes from one side to the other.
  // Timed after ours, the plain copy would grow its caches in memory our runs had just faulted
  // in and freed (measured: about a fifth faster), and in turns each would take the other's.
  std::size_t plain_run = 0;
  const double baseline = median_seconds(kRuns, [&] {
    auto from = source->lock();
    auto to = plain_targets[plain_run++]->lock();
    exec(to->conn(), "BEGIN IMMEDIATE");
    copy_table(from->conn(), to->conn(), "trusts");
    for (const char* table : kPartyTables) copy_table(from->conn(), to->conn(), table);
    exec(to->conn(), "COMMIT");
  });
  std::size_t our_run = 0;
  std::string reply;
  double export_seconds = 0;
  const double ours = median_seconds(kRuns, [&] {
    const auto start = std::chrono::steady_clock::now();
    Reply exported = bridge_invoke(source_state, "export_full_backup", nlohmann::json{{"outputPath", backup}});
    export_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AppState target_state{targets[our_run++].get()};
    reply = bridge_invoke(target_state, "import_full_backup", nlohmann::json{{"backupPath", backup}}).text;
    if (!exported.ok) reply = exported.text;
  });
  const double rows = kTrusts * (1 + kPartiesPerTrust);
  std::printf("backup           %s; %.0f rows/s round trip (export and import), %.0f rows/s plain; last export %.1fms\n",
              reply.c_str(), rows / ours, rows / baseline, export_seconds * 1e3);

  targets.clear();
  plain_targets.clear();
  source.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return {ours, baseline, 2.0};
}

Register backup_case{"backup", run_backup};

}  // namespace
}  // namespace brindlemar::bench
