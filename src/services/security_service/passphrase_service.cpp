#include <sqlite3.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/logger.h"
#include "db/audit_log.h"
#include "db/database.h"
#include "db/rows.h"
#include "db/statement.h"
#include "encryption/encryption_state.h"
#include "encryption/lock_settings.h"
#include "encryption/passphrase.h"
#include "encryption/pii_migration.h"
#include "encryption/recovery_codes.h"
#include "encryption/reencryption.h"
#include "services/security_service/lockout.h"
#include "services/security_service/passphrase_key.h"
#include "services/security_service/security_service.h"
#include "services/security_service/stored_data_key.h"

namespace brindlemar {

namespace {

namespace ls = lock_settings;

constexpr std::string_view kDeleteRecoveryCodesSql = "DELETE FROM recovery_codes";
constexpr std::string_view kInsertRecoveryCodeSql = "INSERT INTO recovery_codes (hash, consumed) VALUES (?, 0)";
constexpr std::string_view kCountUsableCodeSql = "SELECT COUNT(*) FROM recovery_codes WHERE hash = ? AND consumed = 0";
constexpr std::string_view kConsumeRecoveryCodeSql =
    "UPDATE recovery_codes SET consumed = 1 WHERE hash = ? AND consumed = 0";

// Everything a new passphrase needs before anything is written: the stored hash (fresh salt),
// the data key it gives under a fresh key form and that key's stored (protected) form.
struct NewPassphrase {
  std::string hash;
  PassphraseKey key;
  std::string stored_key;
};

std::expected<NewPassphrase, std::string> prepare_new_passphrase(std::string_view passphrase) {
  std::string hash = make_passphrase_hash(passphrase);
  if (hash.empty()) return std::unexpected(std::string("Could not hash the passphrase"));
  auto key = new_passphrase_key(passphrase);
  if (!key) return std::unexpected(key.error());
  // Without its stored form the old row would stay and later give a wrong key: abort instead.
  auto stored_key = ls::protect_data_key(key->key);
  if (!stored_key) {
    log_warn(kTargetCommands, "Encryption key not stored: protection failed: {}", stored_key.error());
    return std::unexpected(std::string(kProtectNewKeyFailedText));
  }
  return NewPassphrase{std::move(hash), std::move(*key), std::move(*stored_key)};
}

// The new hash, key form and stored key, inside the caller's transaction.
std::expected<void, std::string> store_new_passphrase(sqlite3* conn, const NewPassphrase& fresh) {
  if (auto r = ls::write_setting(conn, ls::kPassphraseHashKey, fresh.hash); !r) return std::unexpected(r.error());
  if (auto r = ls::write_field_key_form(conn, fresh.key.form); !r) return r;
  if (auto r = ls::write_setting(conn, ls::kDbEncryptionKeyKey, fresh.stored_key); !r)
    return std::unexpected(r.error());
  return {};
}

// "Too many failed attempts. Try again in 4 minutes." The minutes are rounded up.
std::string lockout_refusal_text(std::uint64_t seconds_left) {
  const std::uint64_t minutes = seconds_left == 0 ? 1 : (seconds_left + 59) / 60;
  return fmt::format("Too many failed attempts. Try again in {} minute{}.", minutes, minutes == 1 ? "" : "s");
}

}  // namespace

// --- change -----------------------------------------------------------------------------------

std::expected<std::string, std::string> change_passphrase(Database& db, std::string current, std::string next) {
  WipeOnExit wipe_current{current};
  WipeOnExit wipe_next{next};
  if (auto valid = validate_passphrase(next); !valid) return std::unexpected(valid.error());

  // The current passphrase is checked as an unlock checks it: not at all during a lockout, and a
  // mismatch counts as a failed attempt, so the change is no way round the lockout. The new
  // passphrase is prepared first: its failures then say nothing of the current one.
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    if (auto lockout = running_lockout(conn, now_seconds()))
      return std::unexpected(lockout_refusal_text(lockout->seconds_left));
    auto fresh = prepare_new_passphrase(next);
    if (!fresh) return std::unexpected(fresh.error());

    // The check and its outcome (the failed attempt's rows, or the whole change) are one
    // transaction, answered after its commit.
    AttemptRecord attempt;
    auto changed = in_transaction(conn, [&](sqlite3* conn) -> std::expected<bool, std::string> {
      attempt.began = true;
      // Read again under the write lock: another process on the same file may have started one.
      if (auto lockout = running_lockout(conn, now_seconds()))
        return std::unexpected(lockout_refusal_text(lockout->seconds_left));
      auto old_key = passphrase_key(conn, current);
      if (!old_key) return std::unexpected(old_key.error());
      attempt.storing = true;
      if (!*old_key) {
        log_warn(kTargetCommands, "Failed passphrase change attempt");
        attempt.counted = true;
        if (auto failed = store_failed_attempt(conn); !failed) return std::unexpected(failed.error());
        return false;
      }
      // The change's own failures stand as they are and count for nothing: the page is already
      // open, and a process cannot start again without locking, so the count in memory bounds
      // what they could tell.
      attempt.storing = false;
      if (auto r = ls::clear_lockout_rows(conn); !r) return std::unexpected(r.error());
      if (auto r = store_new_passphrase(conn, *fresh); !r) return std::unexpected(r.error());
      auto count = reencrypt_pii_fields(conn, &(*old_key)->key, fresh->key.key);
      if (!count) return std::unexpected(count.error());
      return true;
    });
    if (!changed) return std::unexpected(attempt.refusal(changed.error()));
    if (!*changed) return std::unexpected(std::string(kCurrentPassphraseIncorrectText));

    // The page stays open: the passphrase is proven.
    apply_passphrase_change(std::move(fresh->key.key), std::move(fresh->hash));
    reset_failed_attempts();
    // Written after the change is committed and never its answer: the "system" entry has no trust,
    // so the foreign key may refuse it.
    (void)log_audit(conn, "system", "passphrase_change", "app", "app", "Passphrase changed successfully");
    log_info(kTargetCommands, "Passphrase changed successfully with data re-encryption");
    return std::string("Passphrase changed successfully");
  });
}

// --- recovery codes ---------------------------------------------------------------------------

std::expected<nlohmann::json, std::string> get_recovery_codes(Database& db) {
  auto codes = generate_recovery_codes();
  if (!codes) return std::unexpected(std::string("Could not generate recovery codes"));
  // The old set is replaced as a whole or kept.
  auto stored = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    // New codes would let whoever sits at the lock screen reset the passphrase. Only the set-up
    // that stored the passphrase in this process may ask for them there, once.
    if (lock_screen_in_force(conn) && !setup_recovery_codes_due())
      return std::unexpected(std::string(kRecoveryCodesWhileLockedText));
    if (auto r = execute(conn, kDeleteRecoveryCodesSql); !r) return std::unexpected(r.error());
    for (const GeneratedRecoveryCode& code : *codes)
      if (auto r = execute(conn, kInsertRecoveryCodeSql, {code.digest}); !r) return std::unexpected(r.error());
    return {};
  });
  if (!stored) return std::unexpected(stored.error());
  end_setup_recovery_codes();

  nlohmann::json texts = nlohmann::json::array();
  for (GeneratedRecoveryCode& code : *codes) texts.push_back(std::move(code.code));
  log_info(kTargetCommands, "Recovery codes generated");
  return texts;
}

std::expected<bool, std::string> verify_recovery_code(Database& db, std::string code) {
  WipeOnExit wipe{code};
  const std::string digest = hash_recovery_code(code);
  return db.read([&](sqlite3* conn) -> std::expected<bool, std::string> {
    auto count = query_value<std::int64_t>(conn, kCountUsableCodeSql, {digest});
    if (!count) return std::unexpected(count.error());
    return *count > 0;
  });
}

std::expected<std::string, std::string> reset_passphrase_with_recovery(Database& db, std::string recovery_code,
                                                                       std::string next) {
  WipeOnExit wipe_code{recovery_code};
  WipeOnExit wipe_next{next};
  if (auto valid = validate_passphrase(next); !valid) return std::unexpected(valid.error());
  const std::string digest = hash_recovery_code(recovery_code);
  auto fresh = prepare_new_passphrase(next);
  if (!fresh) return std::unexpected(fresh.error());

  // The code is used up only together with everything else: a failed reset leaves it usable.
  auto reset = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    auto consumed = execute(conn, kConsumeRecoveryCodeSql, {digest});
    if (!consumed) return std::unexpected(consumed.error());
    if (*consumed == 0) return std::unexpected(std::string(kInvalidRecoveryCodeText));

    const std::optional<DataKey> old_key = stored_data_key(conn);
    // Like a change, a reset ends the lockout: the user is let in with the new passphrase.
    if (auto r = ls::clear_lockout_rows(conn); !r) return std::unexpected(r.error());
    if (auto r = store_new_passphrase(conn, *fresh); !r) return std::unexpected(r.error());
    // A failure of the unlocked mark does not stop the reset, but an error that ended the
    // transaction does: what follows would otherwise be stored statement by statement.
    if (auto r = ls::write_setting(conn, ls::kAppLockedKey, "false"); !r) {
      log_warn(kTargetCommands, "Could not store the unlocked mark: {}", r.error());
      if (sqlite3_get_autocommit(conn) != 0) return std::unexpected(r.error());
    }
    // Without the values' key (no stored key, one that does not read back, or a stale one) the
    // pass opens nothing. The new key form replaces the old one, so values left sealed would then
    // open under no passphrase at all: the reset is refused and the code stays usable. Values under
    // some other key beside ones that open stay as they are, as in a change.
    auto count = reencrypt_pii_fields(conn, old_key ? &*old_key : nullptr, fresh->key.key);
    if (!count) return std::unexpected(count.error());
    if (count->values == 0 && count->unopened > 0) {
      log_warn(kTargetCommands, "Passphrase not reset: {} encrypted values do not open under the stored key",
               count->unopened);
      return std::unexpected(std::string(kResetKeyDoesNotOpenText));
    }
    // A reset lets the user in as an unlock does, so values entered before any passphrase
    // existed are sealed now, not left in the clear until the next unlock.
    if (auto r = run_pii_migration_once(conn, fresh->key.key); !r) return std::unexpected(r.error());
    return {};
  });
  if (!reset) return std::unexpected(reset.error());

  apply_passphrase_change(std::move(fresh->key.key), std::move(fresh->hash));
  reset_failed_attempts();
  log_info(kTargetCommands, "Passphrase reset via recovery code");
  return std::string("Passphrase reset successfully");
}

}  // namespace brindlemar
