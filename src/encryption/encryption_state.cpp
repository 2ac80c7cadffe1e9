#include "encryption/encryption_state.h"

#include <algorithm>
#include <mutex>

namespace brindlemar {

namespace {

struct EncryptionState {
  std::mutex mutex;
  std::optional<std::string> passphrase_hash;
  std::optional<DataKey> key;
  std::uint32_t failed_attempts = 0;
  // The end of the lockout the count started, held here as well as in its row: a row that could
  // not be written must not end it.
  std::optional<std::uint64_t> lockout_until;
  bool proven = false;
  // Set-up stored the passphrase in this process and no recovery codes were issued since.
  bool setup_codes_due = false;

  void drop_key() { key.reset(); }

  void clear() {
    passphrase_hash.reset();
    drop_key();
    failed_attempts = 0;
    lockout_until.reset();
    proven = false;
    setup_codes_due = false;
  }
};

EncryptionState& state() {
  // Created on first use, never destroyed: later static destructors may still encrypt.
  static EncryptionState* instance = new EncryptionState();
  return *instance;
}

}  // namespace

bool has_encryption_key() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.key.has_value();
}

std::optional<DataKey> get_encryption_key() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.key;
}

void set_encryption_key(DataKey key) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.key = std::move(key);
}

void clear_encryption_key() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.drop_key();
}

bool has_passphrase() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.passphrase_hash.has_value();
}

std::optional<std::string> get_passphrase_hash() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.passphrase_hash;
}

void load_lock_state(std::optional<std::string> passphrase_hash, std::uint32_t failed_attempts, bool app_lock_enabled) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const bool lock_screen = app_lock_enabled && passphrase_hash.has_value();
  s.passphrase_hash = std::move(passphrase_hash);
  s.failed_attempts = failed_attempts;
  if (!app_lock_enabled) s.proven = !s.passphrase_hash || s.key.has_value();
  // A page that starts (or reloads after its web process died) shows the lock screen: the back
  // end locks with it, so what the page shows is what the commands do.
  if (lock_screen) {
    s.proven = false;
    s.setup_codes_due = false;
    s.drop_key();
  }
}

FailedAttemptOutcome record_failed_attempt(std::uint64_t now, std::uint32_t stored) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.failed_attempts = std::max(s.failed_attempts, stored);
  if (s.failed_attempts < UINT32_MAX) ++s.failed_attempts;
  FailedAttemptOutcome outcome{s.failed_attempts, std::nullopt};
  if (s.failed_attempts >= kLockoutAttempts) {
    outcome.lockout_until = now + kLockoutSeconds;
    s.lockout_until = outcome.lockout_until;
  }
  return outcome;
}

void reset_failed_attempts() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.failed_attempts = 0;
  s.lockout_until.reset();
}

std::uint32_t failed_attempts() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.failed_attempts;
}

std::optional<std::uint64_t> held_lockout_until() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.lockout_until;
}

void apply_unlock(DataKey key, std::optional<std::string> passphrase_hash) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.key = std::move(key);
  if (passphrase_hash) s.passphrase_hash = std::move(passphrase_hash);
  s.failed_attempts = 0;
  s.lockout_until.reset();
  s.proven = true;
  s.setup_codes_due = false;
}

void apply_passphrase_change(DataKey key, std::string passphrase_hash) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.key = std::move(key);
  s.passphrase_hash = std::move(passphrase_hash);
  s.proven = true;
}

void apply_new_passphrase(std::string passphrase_hash) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.passphrase_hash = std::move(passphrase_hash);
  s.proven = false;
  s.setup_codes_due = true;
}

void apply_lock() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.proven = false;
  s.setup_codes_due = false;
}

bool setup_recovery_codes_due() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.setup_codes_due;
}

void end_setup_recovery_codes() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.setup_codes_due = false;
}

bool passphrase_proven() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.proven;
}

void reset_encryption_state() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.clear();
}

}  // namespace brindlemar
