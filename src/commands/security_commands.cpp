/*
 * Binds the app lock's command names to the functions that carry them out. Most rows call a
 * service function directly with the database. Locking and the two lock-state loaders go through
 * small wrappers that take the whole AppState, because they also clear the shared export_reveal
 * flag, and these check for a missing database themselves.
 */
#include "commands/security_commands.h"

#include "services/security_service/security_service.h"

namespace brindlemar {

namespace {

// A lock also turns the export-reveal switch off: the next export after an unlock masks again.
std::expected<void, std::string> lock_app_command(const AppState& state) {
  // Cleared before the database check, so the switch goes off even when the command then fails for
  // want of a database or because lock_app returns an error.
  state.export_reveal.store(false);
  if (state.db == nullptr) return std::unexpected(detail::missing_db_text("lock_app"));
  return lock_app(*state.db);
}

// A load that finds the lock screen in force has locked, as `lock_app` does, reveal switch too.
std::expected<LockState, std::string> get_lock_state_command(const AppState& state) {
  if (state.db == nullptr) return std::unexpected(detail::missing_db_text("get_lock_state"));
  auto loaded = get_lock_state(*state.db);
  // The result is tested before is_locked is read, since a failed load holds no state. An error or
  // an unlocked state leaves the switch as it was.
  if (loaded && loaded->is_locked) state.export_reveal.store(false);
  return loaded;
}

std::expected<bool, std::string> init_lock_state_command(const AppState& state) {
  if (state.db == nullptr) return std::unexpected(detail::missing_db_text("init_lock_state"));
  auto locked = init_lock_state(*state.db);
  // The first test asks whether the call succeeded, the second reads the bool it returned; with
  // the first alone, a successful "not locked" would clear the switch too.
  if (locked && *locked) state.export_reveal.store(false);
  return locked;
}

constexpr CommandEntry kSecurityCommands[] = {
    {"set_passphrase", &run_command<&set_passphrase, TakesDb, Secret<"passphrase">>},
    {"unlock_app", &run_command<&unlock_app, TakesDb, Secret<"passphrase">>},
    {"lock_app", &run_command<&lock_app_command, TakesState>},
    {"init_lock_state", &run_command<&init_lock_state_command, TakesState>},
    {"get_lock_state", &run_command<&get_lock_state_command, TakesState>},
    {"check_lock_status", &run_command<&check_lock_status, TakesDb>},
    {"has_passphrase", &run_command<&has_passphrase_command, NoDb>},
    {"get_app_lock_enabled", &run_command<&get_app_lock_enabled, TakesDb>},
    {"set_app_lock_enabled", &run_command<&set_app_lock_enabled, TakesDb, Bool<"enabled">>},
    {"get_inactivity_timeout", &run_command<&get_inactivity_timeout, TakesDb>},
    {"set_inactivity_timeout", &run_command<&set_inactivity_timeout, TakesDb, U32<"minutes">>},
};

}  // namespace

std::span<const CommandEntry> security_commands() { return kSecurityCommands; }

}  // namespace brindlemar
