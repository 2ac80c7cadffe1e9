#include "services/security_service/lockout.h"

#include <string>

#include "base/logger.h"
#include "db/statement.h"
#include "encryption/lock_settings.h"
#include "models/timestamp.h"

namespace brindlemar {

namespace ls = lock_settings;

std::uint64_t now_seconds() {
  const std::int64_t now = unix_seconds_now();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

std::optional<std::uint64_t> stored_lockout_until(sqlite3* conn) {
  auto text = ls::read_setting_row(conn, ls::kReadLockoutUntil);
  return text ? ls::parse_u64(*text) : std::nullopt;
}

std::optional<RunningLockout> running_lockout(sqlite3* conn, std::uint64_t now) {
  const auto lockout_until = stored_lockout_until(conn);
  if (!lockout_until) return std::nullopt;
  if (now < *lockout_until) {
    auto count_text = ls::read_setting_row(conn, ls::kReadFailedAttempts);
    auto stored = count_text ? ls::parse_u32(*count_text) : std::nullopt;
    return RunningLockout{stored.value_or(kLockoutAttempts), *lockout_until - now};
  }
  ls::clear_lockout_rows(conn);
  reset_failed_attempts();
  log_info(kTargetCommands, "Lockout expired, reset for new attempts");
  return std::nullopt;
}

FailedAttemptOutcome count_failed_attempt(sqlite3* conn) {
  const FailedAttemptOutcome outcome = record_failed_attempt(now_seconds());
  // The count in memory is what the answer reports; a row that cannot be written is taken up
  // again by the next load, so these failures are not the answer.
  (void)ls::write_setting(conn, ls::kFailedAttemptsKey, std::to_string(outcome.attempts));
  if (outcome.lockout_until)
    (void)ls::write_setting(conn, ls::kLockoutUntilKey, std::to_string(*outcome.lockout_until));
  return outcome;
}

}  // namespace brindlemar
