/*
 * Sets up an application database in a temporary directory and sends commands to it through
 * bridge_invoke. The call methods return the reply as it is, while ok and error also check its
 * outcome. The SQL helpers bypass the commands and use the same connection under its lock.
 */
#include "support/test_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "encryption/encryption_state.h"
#include "lib/bridge.h"
#include "lib/setup.h"

namespace brindlemar::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the string holds the real path
  // afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "brindlemar-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestApp::TestApp() {
  // Each app is a fresh process as far as the lock state goes, and its per-user key store lives
  // in its own temporary directory, never in the real home.
  reset_encryption_state();
  ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
  auto db = open_app_database(data_dir());
  if (!db) throw std::runtime_error("open failed: " + db.error());
  db_ = std::move(*db);
  // Only a borrowed pointer; db_ keeps ownership. Members are destroyed in reverse order, so the
  // state goes first, then the database, and the directory last.
  state_.db = db_.get();
}

Reply TestApp::call(std::string_view command, const nlohmann::json& args) {
  return bridge_invoke(state_, command, Payload(args));
}

Reply TestApp::call_raw(std::string_view command, std::string bytes) {
  return bridge_invoke(state_, command, Payload(RawBytes{std::move(bytes)}));
}

nlohmann::json TestApp::ok(std::string_view command, const nlohmann::json& args) {
  Reply reply = call(command, args);
  EXPECT_TRUE(reply.ok) << command << ": " << reply.text;
  // The expectation does not stop the test, so a failed command gives a null value instead of
  // having its error text parsed.
  if (!reply.ok) return nullptr;
  return nlohmann::json::parse(reply.text);
}

std::string TestApp::error(std::string_view command, const nlohmann::json& args) {
  Reply reply = call(command, args);
  EXPECT_FALSE(reply.ok) << command << " unexpectedly answered " << reply.text;
  return reply.text;
}

nlohmann::json unlock_reply(bool success, std::uint32_t failed_attempts, nlohmann::json lockout_seconds) {
  return {{"success", success}, {"failed_attempts", failed_attempts}, {"lockout_seconds", std::move(lockout_seconds)}};
}

void TestApp::exec(std::string_view sql) {
  auto guard = db_->lock();
  ASSERT_TRUE(execute_batch(guard->conn(), sql)) << sql;
}

std::vector<TextRow> TestApp::query_rows(std::string_view sql) {
  auto guard = db_->lock();
  // The qualifier is needed: the member of the same name would hide the free function.
  return testing::query_rows(guard->conn(), sql);
}

}  // namespace brindlemar::testing
