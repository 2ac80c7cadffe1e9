#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/logger.h"
#include "db/database.h"
#include "db/statement.h"
#include "encryption/encryption_state.h"
#include "encryption/lock_settings.h"
#include "encryption/passphrase.h"
#include "encryption/pii_migration.h"
#include "encryption/reencryption.h"
#include "models/lock_state.h"
#include "services/security_service/lockout.h"
#include "services/security_service/passphrase_key.h"
#include "services/security_service/security_service.h"
#include "services/security_service/stored_data_key.h"

namespace brindlemar {

namespace {

namespace ls = lock_settings;

std::uint64_t seconds_until(std::uint64_t end, std::uint64_t now) { return end > now ? end - now : 0; }

// Whether `db_encryption_key` already holds this key in protected form.
bool stored_key_matches(sqlite3* conn, const DataKey& key) {
  auto value = ls::read_setting_row(conn, ls::kReadDbEncryptionKey);
  if (!value) return false;
  auto stored = ls::read_stored_data_key(*value);
  return stored && !stored->legacy_plain && stored->key.same_as(key);
}

}  // namespace

bool lock_screen_in_force(sqlite3* conn) {
  if (!ls::read_setting_row(conn, ls::kReadPassphraseHash) || passphrase_proven()) return false;
  // With the lock off the page opens without asking, but only with a key that opens the values:
  // once the state is loaded (or set-up stored the passphrase) without one, the stored key could
  // not be read and the values would show their stored forms, so the passphrase is asked for.
  return ls::app_lock_enabled(conn) || (has_passphrase() && !has_encryption_key());
}

// --- set-up, unlock, lock -------------------------------------------------------------------

std::expected<std::string, std::string> set_passphrase(Database& db, std::string passphrase) {
  WipeOnExit wipe{passphrase};
  if (auto valid = validate_passphrase(passphrase); !valid) return std::unexpected(valid.error());

  // All rows or none; the state in memory follows only a committed write.
  auto hash = db.write([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    if (ls::read_setting_row(conn, ls::kReadPassphraseHash))
      return std::unexpected(std::string(kPassphraseAlreadySetText));
    std::string hash = make_passphrase_hash(passphrase);
    if (hash.empty()) return std::unexpected(std::string("Could not hash the passphrase"));
    // The key form is fixed now, so the first unlock derives the current form directly.
    auto form = new_field_key_form();
    if (!form) return std::unexpected(std::string("Could not create a salt for the encryption key"));
    std::optional<std::string> stored_key;
    if (auto key = get_encryption_key()) {
      auto protected_form = ls::protect_data_key(*key);
      if (protected_form) stored_key = std::move(*protected_form);
      else log_warn(kTargetCommands, "Encryption key not stored: protection failed: {}", protected_form.error());
    }
    if (auto r = ls::write_setting(conn, ls::kPassphraseHashKey, hash); !r) return std::unexpected(r.error());
    if (auto r = ls::write_field_key_form(conn, *form); !r) return std::unexpected(r.error());
    if (stored_key)
      if (auto r = ls::write_setting(conn, ls::kDbEncryptionKeyKey, *stored_key); !r) return std::unexpected(r.error());
    if (auto r = ls::write_setting(conn, ls::kAppLockedKey, "true"); !r) return std::unexpected(r.error());
    return hash;
  });
  if (!hash) return std::unexpected(hash.error());

  apply_new_passphrase(std::move(*hash));
  log_info(kTargetCommands, "Passphrase set and app locked");
  return std::string("Passphrase set successfully");
}

std::expected<UnlockResult, std::string> unlock_app(Database& db, std::string passphrase) {
  WipeOnExit wipe{passphrase};
  // Set-up's one issue of recovery codes at the lock screen is for the owner who just chose the
  // passphrase. An attempt to unlock, right or wrong, ends it: one that does not let in may be
  // anybody's at the window, and once unlocked the owner gets codes as ever.
  end_setup_recovery_codes();
  return db.read([&](sqlite3* conn) -> std::expected<UnlockResult, std::string> {
    if (auto lockout = running_lockout(conn, now_seconds()))
      return UnlockResult{false, lockout->failed_attempts, lockout->seconds_left};

    // The check, its outcome's rows, the unlocked mark, a moved key and the migration are one
    // transaction, answered after its commit; on any failure nothing is kept and the process stays
    // locked, so the next unlock tries again.
    AttemptRecord attempt;
    std::optional<DataKey> key;
    bool moved = false;
    bool migrated = false;
    auto outcome = in_transaction(conn, [&](sqlite3* conn) -> std::expected<UnlockResult, std::string> {
      attempt.began = true;
      // Read again under the write lock: another process on the same file may have started one.
      if (auto lockout = running_lockout(conn, now_seconds()))
        return UnlockResult{false, lockout->failed_attempts, lockout->seconds_left};
      auto found = passphrase_key(conn, passphrase);
      if (!found) return std::unexpected(found.error());
      attempt.storing = true;
      if (!*found) {
        attempt.counted = true;
        auto failed = store_failed_attempt(conn);
        if (!failed) return std::unexpected(failed.error());
        if (!failed->lockout_until) return UnlockResult{false, failed->attempts, std::nullopt};
        return UnlockResult{false, failed->attempts, seconds_until(*failed->lockout_until, now_seconds())};
      }
      key = std::move((*found)->key);
      // Written even when it already reads "false": the right passphrase then gets in only where
      // a wrong one's count could have been written.
      if (auto r = ls::write_setting(conn, ls::kAppLockedKey, "false"); !r) return std::unexpected(r.error());
      if (auto r = ls::clear_lockout_rows(conn); !r) return std::unexpected(r.error());

      // A key of the older, cheaper form moves to the current one in the same transaction as the
      // rest: a kill at any point leaves either form whole, every value readable with the passphrase.
      if ((*found)->form.version != kFieldKeyVersion) {
        // Failures to derive or protect the new key are not the storage's: they stand as they are.
        attempt.storing = false;
        auto fresh = new_passphrase_key(passphrase);
        if (!fresh) return std::unexpected(fresh.error());
        // The stored key moves with the values or nothing moves: a row left holding the old key
        // would later load a key that opens nothing (a start with the app lock off, a recovery).
        auto stored_key = ls::protect_data_key(fresh->key);
        if (!stored_key) {
          log_warn(kTargetCommands, "Encryption key not moved: protection failed: {}", stored_key.error());
          return std::unexpected(std::string(kProtectNewKeyFailedText));
        }
        attempt.storing = true;
        if (auto r = reencrypt_pii_fields(conn, &*key, fresh->key); !r) return std::unexpected(r.error());
        if (auto r = ls::write_field_key_form(conn, fresh->form); !r) return std::unexpected(r.error());
        if (auto r = ls::write_setting(conn, ls::kDbEncryptionKeyKey, *stored_key); !r)
          return std::unexpected(r.error());
        key = std::move(fresh->key);
        moved = true;
      } else if (!stored_key_matches(conn, *key)) {
        // The key itself did not change: a row that cannot be rewritten now still holds it. With
        // no row at all (the first unlock) nothing would hold it: a start with the app lock off
        // and every recovery reset read the values through that row, so the codes the user holds
        // would never work. The unlock is refused then, as the move above is, and nothing changes.
        if (auto stored_key = ls::protect_data_key(*key)) {
          if (auto r = ls::write_setting(conn, ls::kDbEncryptionKeyKey, *stored_key); !r)
            return std::unexpected(r.error());
        } else if (!ls::read_setting_row(conn, ls::kReadDbEncryptionKey)) {
          log_warn(kTargetCommands, "Not unlocked: the encryption key cannot be stored: {}", stored_key.error());
          attempt.storing = false;
          return std::unexpected(std::string(kProtectNewKeyFailedText));
        } else {
          log_warn(kTargetCommands, "Encryption key not stored: protection failed: {}", stored_key.error());
        }
      }
      auto ran = run_pii_migration_once(conn, *key);
      if (!ran) return std::unexpected(ran.error());
      migrated = *ran;
      return UnlockResult{true, 0, std::nullopt};
    });
    if (!outcome) return std::unexpected(attempt.refusal(outcome.error()));
    // Only once the failure is stored: an attempt whose outcome could not be is refused with the
    // same lines whether its passphrase was right or wrong.
    if (!outcome->success) {
      log_warn(kTargetCommands, "Failed unlock attempt");
      return *outcome;
    }

    apply_unlock(std::move(*key), std::nullopt);
    log_info(kTargetCommands, "App unlocked successfully");
    if (moved) log_info(kTargetCommands, "Encryption key moved to its current form");
    if (migrated) log_info(kTargetCommands, "PII auto-migration completed");
    return *outcome;
  });
}

std::expected<void, std::string> lock_app(Database& db) {
  // The process is locked from here on, whatever the database answers, and the answer says so: a
  // page told of a failure would stay on the data screen. The stored mark is no part of it (every
  // start reads the lock from the settings and the passphrase), so a mark that cannot be written
  // is only logged.
  apply_lock();
  auto locked = db.read([&](sqlite3* conn) -> std::expected<void, std::string> {
    // With the app lock on, a locked process holds no key: the next unlock derives it again. With
    // it off the key stays, as it would be loaded again from its stored form anyway; a setting
    // that cannot be read counts as on.
    if (ls::app_lock_enabled(conn)) clear_encryption_key();
    if (auto r = ls::write_setting(conn, ls::kAppLockedKey, "true"); !r)
      log_warn(kTargetCommands, "App locked; its locked mark could not be stored: {}", r.error());
    // The failed-attempt and lockout rows are kept: the count is reloaded from its row, so clearing
    // it here would hand out fresh attempts after a reload. A lockout that has run out is cleared,
    // with the count, by the next unlock or lock-state load.
    return {};
  });
  if (!locked) {
    // The settings cannot be reached at all: no key stays where the lock may be on.
    clear_encryption_key();
    log_warn(kTargetCommands, "App locked without its settings: {}", locked.error());
  }
  log_info(kTargetCommands, "App locked");
  return {};
}

bool app_lock_in_force(Database& db) {
  // A database that cannot be reached holds nothing to protect; the command reports the error.
  auto in_force = db.read([](sqlite3* conn) -> std::expected<bool, std::string> { return lock_screen_in_force(conn); });
  return in_force.value_or(false);
}

// --- loading the lock state -----------------------------------------------------------------

namespace {

// Loads the lock state from the settings, as a start of the page does: with the app lock on and
// a passphrase stored that locks; with it off the stored key is loaded. Answers whether a
// passphrase is stored.
bool load_stored_lock_state(sqlite3* conn) {
  auto hash = ls::read_setting_row(conn, ls::kReadPassphraseHash);
  const bool has_hash = hash.has_value();
  const bool enabled = ls::app_lock_enabled(conn);
  // The stored key first: with the lock off, the load counts as proven only where a key is loaded.
  if (!enabled && has_hash) {
    if (auto key = load_stored_data_key(conn)) {
      set_encryption_key(std::move(*key));
      log_info(kTargetCommands, "Restored encryption key from settings (app lock disabled)");
    }
  }
  // The count carries over from the stored one, or from this process's where a failure could not
  // be stored: reloading must not give fresh attempts.
  load_lock_state(std::move(hash), std::max(stored_failed_attempts(conn).value_or(0), failed_attempts()), enabled);
  return has_hash;
}

}  // namespace

// Each of the three answers is the gate's own: locked exactly while the router refuses the data
// commands.
std::expected<LockState, std::string> get_lock_state(Database& db) {
  return db.read([&](sqlite3* conn) -> std::expected<LockState, std::string> {
    auto lockout_until = lockout_end(conn);
    if (lockout_until && now_seconds() >= *lockout_until) {
      end_lockout(conn);
      log_info(kTargetCommands, "Lockout expired, reset failed attempts");
      lockout_until.reset();
    }
    const bool has_hash = load_stored_lock_state(conn);
    return LockState{has_hash, lock_screen_in_force(conn), lockout_until};
  });
}

std::expected<bool, std::string> init_lock_state(Database& db) {
  return db.read([&](sqlite3* conn) -> std::expected<bool, std::string> {
    (void)load_stored_lock_state(conn);
    const bool locked = lock_screen_in_force(conn);
    log_info(kTargetCommands, "Lock state initialized: locked={}", locked);
    return locked;
  });
}

std::expected<bool, std::string> check_lock_status(Database& db) {
  return db.read([](sqlite3* conn) -> std::expected<bool, std::string> { return lock_screen_in_force(conn); });
}
std::expected<bool, std::string> has_passphrase_command() { return has_passphrase(); }

// --- settings -------------------------------------------------------------------------------

std::expected<bool, std::string> get_app_lock_enabled(Database& db) {
  return db.read([&](sqlite3* conn) -> std::expected<bool, std::string> { return ls::app_lock_enabled(conn); });
}

std::expected<void, std::string> set_app_lock_enabled(Database& db, bool enabled) {
  return db.read([&](sqlite3* conn) -> std::expected<void, std::string> {
    // Turning the lock off at the lock screen would load the key without the passphrase.
    if (!enabled && ls::app_lock_enabled(conn) && ls::read_setting_row(conn, ls::kReadPassphraseHash) &&
        !passphrase_proven())
      return std::unexpected(std::string(kAppLockOffWhileLockedText));
    if (auto r = ls::write_setting(conn, ls::kAppLockEnabledKey, enabled ? "true" : "false"); !r)
      return std::unexpected(r.error());
    // Switched on where the passphrase is not proven (after a lock with the lock off, or a set-up
    // with it off), the lock screen is in force at once: the key goes with it, as on a lock, and
    // so does the set-up's one chance to issue recovery codes there.
    if (enabled && lock_screen_in_force(conn)) {
      clear_encryption_key();
      end_setup_recovery_codes();
    }
    if (!enabled && !has_encryption_key()) {
      if (auto key = load_stored_data_key(conn)) {
        set_encryption_key(std::move(*key));
        log_info(kTargetCommands, "Restored encryption key when disabling app lock");
      }
    }
    log_info(kTargetCommands, "App lock enabled set to: {}", enabled);
    return {};
  });
}

std::expected<std::uint32_t, std::string> get_inactivity_timeout(Database& db) {
  constexpr std::uint32_t kDefaultMinutes = 5;
  return db.read([&](sqlite3* conn) -> std::expected<std::uint32_t, std::string> {
    auto text = ls::read_setting_row(conn, ls::kReadInactivityTimeout);
    auto minutes = text ? ls::parse_u32(*text) : std::nullopt;
    return minutes.value_or(kDefaultMinutes);
  });
}

std::expected<void, std::string> set_inactivity_timeout(Database& db, std::uint32_t minutes) {
  return db.read([&](sqlite3* conn) -> std::expected<void, std::string> {
    if (auto r = ls::write_setting(conn, ls::kInactivityTimeoutKey, std::to_string(minutes)); !r)
      return std::unexpected(r.error());
    log_info(kTargetCommands, "Inactivity timeout set to: {} minutes", minutes);
    return {};
  });
}

}  // namespace brindlemar
