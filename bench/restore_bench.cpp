// Case "restore": a folder's whole contents moved to a new folder the way a user does it, against
// copying the database file's contents with SQLite's own shell. Ours: one host process unlocks
// the folder and exports a full backup, then a second host process sets the backup's passphrase
// on a new folder, unlocks it and imports the backup with that passphrase. Baseline:
// `sqlite3 <source> .dump | sqlite3 <new file>` through /bin/sh. The source holds 1,000 trusts
// with ten parties each, their personal values encrypted. Both sides start each run with no
// target left from their last run, and are checked: the import answers 1,000 trusts and no
// errors, the copy holds 1,000 trusts.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "db/database.h"
#include "encryption/encryption_state.h"
#include "lib/bridge.h"

extern char** environ;

namespace brindlemar::bench {
namespace {

constexpr int kRestoreTrusts = 1000;
constexpr const char* kRestorePassphrase = "restore bench 1!";
constexpr const char* kPartyKinds[] = {"beneficiary", "trustee", "grantor", "representative", "trust_protector"};

// Runs a program to its end with `input` on its standard input: what it wrote to its output.
std::string run_program(const std::vector<std::string>& args, const std::string& input) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    throw std::runtime_error("could not start " + args[0]);
  }
  // The requests are short, so they fit the pipe before any reply is read.
  const bool written = ::write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  ::close(in[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !written)
    throw std::runtime_error(args[0] + " did not run cleanly");
  return output;
}

// One request line for the host.
std::string request(int id, std::string_view command, const nlohmann::json& args) {
  return nlohmann::json{{"id", id}, {"cmd", command}, {"args", args}}.dump() + "\n";
}

// The host's replies, one a line, in order; each must have succeeded.
std::vector<nlohmann::json> host_replies(const std::filesystem::path& data, const std::string& requests) {
  const std::string output = run_program({BRINDLEMAR_HOST_BINARY, "--data-dir", data.string()}, requests);
  std::vector<nlohmann::json> replies;
  for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    replies.push_back(nlohmann::json::parse(output.substr(at, end - at)));
    if (replies.back()["ok"] != true) throw std::runtime_error("the host answered " + replies.back().dump());
  }
  return replies;
}

// The source folder: a passphrase, 1,000 trusts with ten parties each whose addresses, emails and
// phones are personal values.
std::expected<void, std::string> fill_source(const std::filesystem::path& data) {
  // Opened without claiming the folder, which this process would then hold until it ends.
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  auto db = open_database(data / "brindlemar.db");
  if (!db) return std::unexpected(db.error());
  AppState state{db->get()};
  const nlohmann::json secret = {{"passphrase", kRestorePassphrase}};
  auto call = [&](std::string_view command, const nlohmann::json& args) -> std::expected<std::string, std::string> {
    Reply reply = bridge_invoke(state, command, Payload(args));
    if (!reply.ok) return std::unexpected(fmt::format("{} answered {}", command, reply.text));
    return reply.text;
  };
  for (auto [command, args] : {std::pair{"get_lock_state", nlohmann::json::object()},
                               std::pair{"set_passphrase", secret}, std::pair{"unlock_app", secret}})
    if (auto r = call(command, args); !r) return std::unexpected(r.error());
  for (int t = 0; t < kRestoreTrusts; ++t) {
    auto trust = call("create_trust", {{"name", fmt::format("Trust {}", t)}, {"trustType", "living"}, {"state", "CA"}});
    if (!trust) return std::unexpected(trust.error());
    const std::string id = nlohmann::json::parse(*trust)["id"];
    for (int p = 0; p < 10; ++p) {
      const nlohmann::json data = {{"address", fmt::format("{} Long Road", p)},
                                   {"city", "Springfield"},
                                   {"email", fmt::format("party{}.{}@example.com", p, t)},
                                   {"phone", "555-0100"}};
      if (auto r = call("create_entity", {{"entityType", kPartyKinds[p % 5]},
                                          {"trustId", id},
                                          {"name", fmt::format("Party {} of {}", p, t)},
                                          {"data", data}});
          !r)
        return std::unexpected(r.error());
    }
  }
  return {};
}

long long trust_count(const std::filesystem::path& file) {
  sqlite3* conn = nullptr;
  long long n = -1;
  if (sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT count(*) FROM trusts", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(conn);
  return n;
}

Result restore_case() {
  const std::string method =
      "ours = export_full_backup in one host process (after its unlock), then set_passphrase, unlock_app and "
      "import_full_backup with the backup's passphrase in a second one on a new folder; baseline = "
      "sqlite3 <source> .dump | sqlite3 <new file>; 1,000 trusts with ten parties each, personal values encrypted";
  std::string tmpl = (std::filesystem::temp_directory_path() / "brindlemar-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return failed(method, "mkdtemp failed");
  const std::filesystem::path dir = tmpl;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const auto source = dir / "source";
  reset_encryption_state();
  auto filled = fill_source(source);
  reset_encryption_state();
  if (!filled) return failed(method, filled.error());

  const auto backup = dir / "backup.json";
  const auto target = dir / "target";
  const auto copy = dir / "copy.db";
  const nlohmann::json secret = {{"passphrase", kRestorePassphrase}};
  const std::string export_requests = request(1, "get_lock_state", nlohmann::json::object()) +
                                      request(2, "unlock_app", secret) +
                                      request(3, "export_full_backup", {{"outputPath", backup.string()}});
  const std::string import_requests =
      request(1, "get_lock_state", nlohmann::json::object()) + request(2, "set_passphrase", secret) +
      request(3, "unlock_app", secret) +
      request(4, "import_full_backup", {{"backupPath", backup.string()}, {"backupPassphrase", kRestorePassphrase}});
  std::string imported;
  Side ours{
      .prepare =
          [&] {
            std::filesystem::remove_all(target);
            std::filesystem::remove(backup);
          },
      .work =
          [&] {
            host_replies(source, export_requests);
            imported = host_replies(target, import_requests).back()["value"];
          },
      .check = [&]() -> Check {
        const auto answer = nlohmann::json::parse(imported, nullptr, false);
        return expect(answer.is_object() && answer["imported"] == kRestoreTrusts && answer["errors"].empty(),
                      "import_full_backup answered " + imported);
      },
  };
  const std::vector<std::string> pipeline = {
      "/bin/sh",    "-c", R"(sqlite3 "$1" .dump | sqlite3 "$2")", "sh", (source / "brindlemar.db").string(),
      copy.string()};
  Side bare{
      .prepare = [&] { std::filesystem::remove(copy); },
      .work = [&] { run_program(pipeline, ""); },
      .check = [&] { return expect(trust_count(copy) == kRestoreTrusts, "the copy does not hold every trust"); },
  };
  Result result = measure({.text = method, .limit = 2.0, .warmups = 1, .pairs = 15}, ours, bare);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}

const Register kRestore{"restore", restore_case};

}  // namespace
}  // namespace brindlemar::bench
