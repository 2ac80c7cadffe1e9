// What the log says of an unlock whose outcome cannot be stored. Such an attempt is refused and
// counted as failed whatever its passphrase, so its answer tells a right guess from a wrong one in
// nothing; the log lines, at every level, must not either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/logger.h"
#include "services/security_service/security_service.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kRight = "Right guess 7!";

// Every write of the settings refused, as a full disk or a failing file would refuse it; the
// reading that compares the passphrase still works.
constexpr const char* kSettingsUnwritable =
    "CREATE TRIGGER settings_insert_refused BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
    "CREATE TRIGGER settings_update_refused BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
    "CREATE TRIGGER settings_delete_refused BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'disk I/O error'); "
    "END;";

// The lines without their times.
std::string untimed(const std::string& log) {
  return std::regex_replace(log, std::regex(R"(^\[\S+ )", std::regex::multiline), "[");
}

struct Attempt {
  bool ok;
  std::string answer;
  std::string log;
};

// A folder whose passphrase was set and proven once, locked, with its settings unwritable; one
// unlock with `passphrase`, logged at `level`.
Attempt unstored_unlock(const char* level, const std::string& passphrase, int earlier_wrong_guesses) {
  testing::TestApp app;
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", kRight}});
  app.ok("get_recovery_codes");
  EXPECT_EQ(app.ok("unlock_app", {{"passphrase", kRight}})["success"], true);
  app.ok("lock_app");
  for (int i = 0; i < earlier_wrong_guesses; ++i)
    EXPECT_EQ(app.ok("unlock_app", {{"passphrase", "Earlier guess " + std::to_string(i) + "!"}})["success"], false);
  app.exec(kSettingsUnwritable);
  init_logger(level, false);
  ::testing::internal::CaptureStderr();
  const Reply reply = app.call("unlock_app", {{"passphrase", passphrase}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  init_logger("", false);
  return {reply.ok, reply.text, untimed(log)};
}

TEST(UnstoredUnlockLog, WritesTheSameLinesForARightAndAWrongPassphrase) {
  const std::string attempt_not_stored(kAttemptNotStoredText);
  // The third guess is the one that would start the lockout.
  for (const int earlier : {0, 2}) {
    for (const char* level : {"error", "warn", "info", "debug", "trace"}) {
      SCOPED_TRACE(std::string("level ") + level + ", after " + std::to_string(earlier) + " wrong guesses");
      const Attempt right = unstored_unlock(level, kRight, earlier);
      const Attempt wrong = unstored_unlock(level, "Wrong guess 8!", earlier);
      EXPECT_FALSE(right.ok);
      EXPECT_THAT(right.answer, StartsWith(attempt_not_stored.substr(0, attempt_not_stored.find('{'))));
      EXPECT_EQ(right.ok, wrong.ok);
      EXPECT_EQ(right.answer, wrong.answer);
      EXPECT_EQ(right.log, wrong.log);
      if (std::string(level) != "error") EXPECT_THAT(right.log, HasSubstr("could not be stored"));
    }
  }
}

}  // namespace
}  // namespace brindlemar
