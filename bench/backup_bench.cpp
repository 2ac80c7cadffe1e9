// Case "backup": `export_full_backup` and `import_full_backup` through the bridge for 1,000 trusts
// with ten parties each, against reading the same rows and inserting them into an empty database
// in one transaction with plain SQLite calls (each statement prepared once per table). Both sides
// start each run from a freshly opened empty database and no file left by their last run; each
// run is checked: the import answers success and every row of the source is in the target. Also
// prints rows and megabytes a second, and the peak memory of a host process exporting and
// importing 5,000 trusts, whose limits the case also holds: the export under 64 MiB, the import
// under 1.5 times the file's size.
//
// Case "backup-personal": the same round trip with every party's personal values encrypted, as a
// user with the lock holds them: the source's passphrase is set and the app unlocked with it, so
// the import runs with the key that reads them. The baseline copies the same encrypted rows.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "db/database.h"
#include "encryption/encryption_state.h"
#include "lib/bridge.h"
#include "models/uuid.h"

namespace brindlemar::bench {
namespace {

constexpr int kBackupTrusts = 1000;
constexpr int kPartiesPerTrust = 10;
constexpr const char* kPartyTables[] = {"beneficiaries", "trustees", "grantors", "representatives", "trust_protectors"};

// `trusts` trusts with ten parties each; each trust's terms are `terms_words` words longer than a line.
void fill(Database& db, int trusts = kBackupTrusts, int terms_words = 0) {
  auto guard = db.lock();
  sqlite3* conn = guard->conn();
  exec_sql(conn, "BEGIN");
  std::string article;
  for (int w = 0; w < terms_words; ++w) article += " Article";
  for (int t = 0; t < trusts; ++t) {
    const std::string trust = new_uuid_v4();
    exec_sql(conn, fmt::format("INSERT INTO trusts (id, name, type, state, created_at, updated_at, terms) VALUES "
                               "('{}', 'Trust {}', 'living', 'CA', '2024-01-01T00:00:00+00:00', "
                               "'2024-01-01T00:00:00+00:00', 'The terms of trust number {}{}')",
                               trust, t, t, article));
    for (int p = 0; p < kPartiesPerTrust; ++p)
      exec_sql(conn,
               fmt::format("INSERT INTO {} (id, trust_id, name, address, city, state, zip, email, phone, created_at, "
                           "updated_at) VALUES ('{}', '{}', 'Party {} of {}', '{} Long Road', 'Springfield', 'IL', "
                           "'62701', 'party{}@example.com', '555-0100', '2024-01-01T00:00:00+00:00', "
                           "'2024-01-01T00:00:00+00:00')",
                           kPartyTables[p % 5], new_uuid_v4(), trust, p, t, p, p));
  }
  exec_sql(conn, "COMMIT");
}

long long count_rows(sqlite3* conn, const char* table) {
  sqlite3_stmt* stmt = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(conn, fmt::format("SELECT count(*) FROM {}", table).c_str(), -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

// Every table of the fixture holds as many rows as in the source.
Check same_counts(Database& target, const std::vector<long long>& expected) {
  auto guard = target.lock();
  if (long long n = count_rows(guard->conn(), "trusts"); n != expected[0])
    return std::unexpected(fmt::format("trusts: {} rows, expected {}", n, expected[0]));
  for (std::size_t i = 0; i < std::size(kPartyTables); ++i)
    if (long long n = count_rows(guard->conn(), kPartyTables[i]); n != expected[i + 1])
      return std::unexpected(fmt::format("{}: {} rows, expected {}", kPartyTables[i], n, expected[i + 1]));
  return {};
}

// Every row of `table` from `from` read value by value and inserted into `to`; each statement is
// prepared once and the insert reset per row.
void copy_table(sqlite3* from, sqlite3* to, const char* table) {
  sqlite3_stmt* read = nullptr;
  if (sqlite3_prepare_v2(from, fmt::format("SELECT * FROM {}", table).c_str(), -1, &read, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(from));
  const int columns = sqlite3_column_count(read);
  std::string params = "?";
  for (int i = 1; i < columns; ++i) params += ",?";
  sqlite3_stmt* write = nullptr;
  if (sqlite3_prepare_v2(to, fmt::format("INSERT INTO {} VALUES ({})", table, params).c_str(), -1, &write, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(read);
    throw std::runtime_error(sqlite3_errmsg(to));
  }
  int rc = SQLITE_DONE;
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
    rc = sqlite3_step(write);
    sqlite3_reset(write);
    if (rc != SQLITE_DONE) break;
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  if (rc != SQLITE_DONE) throw std::runtime_error(fmt::format("insert into {}: {}", table, sqlite3_errstr(rc)));
}

std::unique_ptr<Database> fresh(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  auto db = open_database(path);
  if (!db) throw std::runtime_error(db.error());
  return std::move(*db);
}

// Runs the host on `data_dir` with one request on its standard input; answers its reply line and
// its peak resident memory in bytes, read from the process itself once it has answered (the
// counters a parent gets back also hold the memory of the process it was started from).
struct HostRun {
  std::string reply;
  double peak_bytes = 0;
};
double peak_resident_bytes(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
  return 0;
}
HostRun run_host(const std::filesystem::path& data_dir, const std::string& request) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string dir = data_dir.string();
  const char* argv[] = {BRINDLEMAR_HOST_BINARY, "--data-dir", dir.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, BRINDLEMAR_HOST_BINARY, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) throw std::runtime_error("could not start " BRINDLEMAR_HOST_BINARY);
  const std::string line = request + "\n";
  if (::write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("write failed");
  HostRun run;
  char buffer[4096];
  for (ssize_t n; run.reply.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    run.reply.append(buffer, static_cast<std::size_t>(n));
  run.peak_bytes = peak_resident_bytes(pid);  // the host waits for its next request meanwhile
  ::close(in[1]);
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    run.reply.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the host did not exit cleanly");
  return run;
}

// The export and the import of 5,000 trusts (with terms of about 14 KB each, a file of about
// 100 MB) in host processes of their own: their peak memory against the limits.
Check peak_memory(const std::filesystem::path& dir, std::vector<std::string>& notes) {
  constexpr int kProbeTrusts = 5000;
  constexpr double kMiB = 1024.0 * 1024.0;
  const auto source = dir / "probe-source";
  const auto target = dir / "probe-target";
  std::filesystem::create_directories(source);
  std::filesystem::create_directories(target);
  {
    auto db = open_database(source / "brindlemar.db");
    if (!db) return std::unexpected(db.error());
    fill(**db, kProbeTrusts, 1750);
  }
  const std::string backup = (dir / "probe.json").string();
  const HostRun exported = run_host(
      source, nlohmann::json{{"id", 1}, {"cmd", "export_full_backup"}, {"args", {{"outputPath", backup}}}}.dump());
  if (exported.reply.find("\"ok\":true") == std::string::npos)
    return std::unexpected("export answered " + exported.reply);
  const double file = static_cast<double>(std::filesystem::file_size(backup));
  const HostRun imported = run_host(
      target, nlohmann::json{{"id", 1}, {"cmd", "import_full_backup"}, {"args", {{"backupPath", backup}}}}.dump());
  if (imported.reply.find(fmt::format("\\\"imported\\\":{}", kProbeTrusts)) == std::string::npos)
    return std::unexpected("import answered " + imported.reply.substr(0, 200));
  notes.push_back(fmt::format(
      "{} trusts, {:.1f} MB file: export peak {:.1f} MiB (limit 64), import peak {:.1f} MiB = "
      "{:.2f} x the file (limit 1.5)",
      kProbeTrusts, file / 1e6, exported.peak_bytes / kMiB, imported.peak_bytes / kMiB, imported.peak_bytes / file));
  if (exported.peak_bytes >= 64 * kMiB) return std::unexpected("the export's peak memory is over 64 MiB");
  if (imported.peak_bytes >= 1.5 * file) return std::unexpected("the import's peak memory is over 1.5 times the file");
  return {};
}

// The personal values of the source encrypted under a passphrase, with the app unlocked.
void lock_personal_values(const AppState& source) {
  const nlohmann::json passphrase{{"passphrase", "correct horse battery staple 42"}};
  for (const char* command : {"set_passphrase", "unlock_app"})
    if (const Reply reply = bridge_invoke(source, command, passphrase); !reply.ok)
      throw std::runtime_error(std::string(command) + ": " + reply.text);
}

// Whether the first beneficiary's address is stored encrypted.
bool stored_encrypted(Database& db) {
  auto guard = db.lock();
  sqlite3_stmt* stmt = nullptr;
  bool encrypted = false;
  if (sqlite3_prepare_v2(guard->conn(), "SELECT address FROM beneficiaries LIMIT 1", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    encrypted = text != nullptr && std::string_view(text).find("Long Road") == std::string_view::npos;
  }
  sqlite3_finalize(stmt);
  return encrypted;
}

enum class PersonalValues { Plain, Encrypted };

Result run_backup(PersonalValues personal) {
  const bool encrypted = personal == PersonalValues::Encrypted;
  const std::string method = fmt::format(
      "ours = export_full_backup then import_full_backup through the bridge into an empty database{}; baseline = "
      "the same rows copied table by table with plain SQLite calls into an empty database in one transaction; each "
      "run of either side starts from an empty target database and no file left by its last run",
      encrypted ? ", every party's personal values encrypted under a passphrase and the app unlocked" : "");
  const auto dir = std::filesystem::temp_directory_path() / ("brindlemar-bench-" + new_uuid_v4());
  std::filesystem::create_directories(dir);
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dir};

  // The databases live in a folder of their own: the backup may not be written into one's folder.
  const auto databases = dir / "databases";
  std::filesystem::create_directories(databases);
  auto source = fresh(databases / "source.db");
  fill(*source);
  AppState source_state{source.get()};
  struct Relock {
    bool armed;
    ~Relock() {
      if (armed) reset_encryption_state();
    }
  } relock{encrypted};
  if (encrypted) {
    lock_personal_values(source_state);
    if (!stored_encrypted(*source)) return failed(method, "the personal values were not encrypted");
  }
  std::vector<long long> expected;
  {
    auto guard = source->lock();
    expected.push_back(count_rows(guard->conn(), "trusts"));
    for (const char* table : kPartyTables) expected.push_back(count_rows(guard->conn(), table));
  }
  const std::string backup = (dir / "backup.json").string();

  // Each side's target: the previous run's database is closed and removed, a new one opened; the
  // previous run's backup file is removed too, so neither side's timed work frees the last run's
  // files (replacing a file of megabytes frees its pages there and then).
  std::unique_ptr<Database> ours_target, plain_target;
  Reply exported{false, {}}, imported{false, {}};
  Side ours{
      .prepare =
          [&] {
            ours_target.reset();
            ours_target = fresh(databases / "ours.db");
            std::error_code ec;
            std::filesystem::remove(backup, ec);
          },
      .work =
          [&] {
            exported = bridge_invoke(source_state, "export_full_backup", nlohmann::json{{"outputPath", backup}});
            AppState target_state{ours_target.get()};
            imported = bridge_invoke(target_state, "import_full_backup", nlohmann::json{{"backupPath", backup}});
          },
      .check = [&]() -> Check {
        if (!exported.ok) return std::unexpected("export answered " + exported.text.substr(0, 200));
        // The import's value is its summary as JSON text.
        auto answer = nlohmann::json::parse(imported.text, nullptr, false);
        if (answer.is_string()) answer = nlohmann::json::parse(answer.get<std::string>(), nullptr, false);
        if (!imported.ok || !answer.is_object() || answer.value("imported", -1) != kBackupTrusts ||
            answer["errors"] != nlohmann::json::array())
          return std::unexpected("import answered " + imported.text.substr(0, 200));
        if (encrypted && !stored_encrypted(*ours_target))
          return std::unexpected(std::string("the import stored personal values in the clear"));
        return same_counts(*ours_target, expected);
      },
  };
  Side plain{
      .prepare =
          [&] {
            plain_target.reset();
            plain_target = fresh(databases / "plain.db");
          },
      .work =
          [&] {
            auto from = source->lock();
            auto to = plain_target->lock();
            exec_sql(to->conn(), "BEGIN IMMEDIATE");
            copy_table(from->conn(), to->conn(), "trusts");
            for (const char* table : kPartyTables) copy_table(from->conn(), to->conn(), table);
            exec_sql(to->conn(), "COMMIT");
          },
      .check = [&] { return same_counts(*plain_target, expected); },
  };
  Result result = measure({.text = method, .limit = 1.5, .warmups = 2, .pairs = 15}, ours, plain);
  if (result.error.empty()) {
    const double rows = kBackupTrusts * (1 + kPartiesPerTrust);
    const double megabytes = static_cast<double>(std::filesystem::file_size(backup)) / 1e6;
    result.notes.push_back(fmt::format(
        "{:.0f} rows/s round trip (export and import), {:.0f} rows/s plain; "
        "{:.1f} MB file, {:.1f} MB/s written and read back",
        rows / result.ours_seconds, rows / result.baseline_seconds, megabytes, megabytes / result.ours_seconds));
  }
  ours_target.reset();
  plain_target.reset();
  if (result.error.empty() && !encrypted)
    if (auto memory = peak_memory(dir, result.notes); !memory) result.error = memory.error();
  return result;
}

Register backup_case{"backup", [] { return run_backup(PersonalValues::Plain); }};
Register backup_personal_case{"backup-personal", [] { return run_backup(PersonalValues::Encrypted); }};

}  // namespace
}  // namespace brindlemar::bench
