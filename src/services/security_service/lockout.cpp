/*
 * Keeps the failed-attempt count and lockout end in both settings rows and process memory, and
 * takes the larger where the two differ. Callers ask for a running lockout before comparing a
 * passphrase, then store a mismatch inside their transaction. If that transaction fails, the
 * attempt record decides whether the failure still counts in memory.
 */
#include "services/security_service/lockout.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/logger.h"
#include "db/statement.h"
#include "encryption/lock_settings.h"
#include "models/timestamp.h"
#include "services/security_service/security_service.h"

namespace brindlemar {

namespace ls = lock_settings;

std::uint64_t now_seconds() {
  const std::int64_t now = unix_seconds_now();
  // A clock set before 1970 reads as 0; cast directly, -1 would become a huge time at which every
  // lockout had passed.
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

std::optional<std::uint32_t> stored_failed_attempts(sqlite3* conn) {
  auto text = ls::read_setting_row(conn, ls::kReadFailedAttempts);
  return text ? ls::parse_u32(*text) : std::nullopt;
}

std::optional<std::uint64_t> lockout_end(sqlite3* conn) {
  auto text = ls::read_setting_row(conn, ls::kReadLockoutUntil);
  const std::optional<std::uint64_t> stored = text ? ls::parse_u64(*text) : std::nullopt;
  const std::optional<std::uint64_t> held = held_lockout_until();
  // With a stored end of 1000 and a held end of 1060, the lockout lasts until 1060.
  if (stored && held) return std::max(*stored, *held);
  return stored ? stored : held;
}

void end_lockout(sqlite3* conn) {
  (void)ls::clear_lockout_rows(conn);
  reset_failed_attempts();
}

std::optional<RunningLockout> running_lockout(sqlite3* conn, std::uint64_t now) {
  const auto until = lockout_end(conn);
  if (!until) return std::nullopt;
  // An end of 1000 leaves 60 seconds at 940 and has passed at exactly 1000, so the subtraction
  // below never wraps.
  if (now < *until) {
    const std::uint32_t count =
        std::max({stored_failed_attempts(conn).value_or(kLockoutAttempts), failed_attempts(), kLockoutAttempts});
    return RunningLockout{count, *until - now};
  }
  end_lockout(conn);
  log_info(kTargetCommands, "Lockout expired, reset for new attempts");
  return std::nullopt;
}

std::expected<FailedAttemptOutcome, std::string> store_failed_attempt(sqlite3* conn) {
  // The stored count is read in the same transaction that writes the next one: a second process
  // on the same file (another name of it) counts towards the same lockout.
  const FailedAttemptOutcome outcome = record_failed_attempt(now_seconds(), stored_failed_attempts(conn).value_or(0));
  if (auto r = ls::write_setting(conn, ls::kFailedAttemptsKey, std::to_string(outcome.attempts)); !r)
    return std::unexpected(r.error());
  if (outcome.lockout_until)
    if (auto r = ls::write_setting(conn, ls::kLockoutUntilKey, std::to_string(*outcome.lockout_until)); !r)
      return std::unexpected(r.error());
  return outcome;
}

std::string AttemptRecord::refusal(std::string error) {
  if (!began) {
    log_warn(kTargetCommands, "Passphrase not checked: the attempt could not be stored: {}", error);
    return fmt::format(kAttemptNotCheckedText, error);
  }
  if (!storing) return error;
  // A mismatch was already counted by store_failed_attempt, even if its row write failed, so
  // counting here too would charge one attempt twice.
  if (!counted) (void)record_failed_attempt(now_seconds());
  counted = true;
  log_warn(kTargetCommands, "Attempt counted as failed: its outcome could not be stored: {}", error);
  return fmt::format(kAttemptNotStoredText, error);
}

}  // namespace brindlemar
