#include "commands/locked_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "services/security_service/security_service.h"

namespace brindlemar {

namespace {

constexpr std::array<std::string_view, 14> kAllowedWhileLocked = {
    // start-up and the page's gate
    "ping",
    "init_lock_state",
    "get_lock_state",
    "check_lock_status",
    "has_passphrase",
    // the settings the lock screen reads
    "get_app_lock_enabled",
    "get_inactivity_timeout",
    // refuses, with its own text, to turn the lock off until the passphrase is proven
    "set_app_lock_enabled",
    // set-up, the lock screen and the inactivity lock
    "set_passphrase",
    "get_recovery_codes",
    "unlock_app",
    "lock_app",
    // recovery
    "verify_recovery_code",
    "reset_passphrase_with_recovery",
};

}  // namespace

bool allowed_while_locked(std::string_view command) {
  return std::find(kAllowedWhileLocked.begin(), kAllowedWhileLocked.end(), command) != kAllowedWhileLocked.end();
}

std::optional<Reply> refusal_while_locked(const AppState& state, std::string_view command) {
  if (allowed_while_locked(command) || state.db == nullptr) return std::nullopt;
  if (!app_lock_in_force(*state.db)) return std::nullopt;
  return Reply::failure(std::string(kAppLockedText));
}

}  // namespace brindlemar
