// Test helpers: a fresh data directory with an opened database, and calling commands the way
// the page does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_request.h"
#include "db/database.h"
#include "support/sqlite_file.h"

namespace brindlemar::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temporary directory with a data folder in it (`data/`, `brindlemar.db` opened there as
// start-up opens it); the rest of the directory is room for the files a test writes, outside
// the data folder as the user's files are.
class TestApp {
 public:
  TestApp();
  Database& db() { return *db_; }
  const AppState& state() const { return state_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  std::filesystem::path db_path() const { return data_dir() / "brindlemar.db"; }

  // Calls a command through the bridge; the reply as the page would get it.
  Reply call(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
  Reply call_raw(std::string_view command, std::string bytes);
  // Calls a command that must succeed and returns its reply parsed.
  nlohmann::json ok(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
  // Calls a command that must fail and returns its error text.
  std::string error(std::string_view command, const nlohmann::json& args = nlohmann::json::object());

  // Runs a batch of statements on the database under its lock; fails the test on error.
  void exec(std::string_view sql);
  // Every row of a query on the database, as testing::query_rows answers them.
  std::vector<TextRow> query_rows(std::string_view sql);

 private:
  TempDir dir_;
  std::unique_ptr<Database> db_;
  AppState state_;
};

// The value unlock_app answers: whether it unlocked, the failed attempts counted and the seconds
// of the lockout (null when there is none).
nlohmann::json unlock_reply(bool success, std::uint32_t failed_attempts, nlohmann::json lockout_seconds = nullptr);

}  // namespace brindlemar::testing
