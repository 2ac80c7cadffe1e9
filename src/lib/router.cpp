/*
 * Finds a command by name in the rows its groups contribute and runs its handler. The lock check
 * sits between the match and the handler, so each dispatched command passes it, and the list of
 * names walks the same groups in the same order.
 */
#include "lib/router.h"

#include <array>
#include <span>

#include "commands/amendment_commands.h"
#include "commands/backup_commands.h"
#include "commands/core_commands.h"
#include "commands/export_commands.h"
#include "commands/locked_commands.h"
#include "commands/passphrase_commands.h"
#include "commands/security_commands.h"
#include "commands/terms_commands.h"
#include "commands/trust_commands.h"

namespace brindlemar {

namespace {

// Each subsystem contributes its rows; together they are the fixed command table. Adding a
// group is one line here.
using CommandGroup = std::span<const CommandEntry> (*)();
constexpr CommandGroup kCommandGroups[] = {
    &core_commands,  &security_commands,  &trust_commands,  &passphrase_commands,
    &terms_commands, &amendment_commands, &backup_commands, &export_commands,
};

const CommandEntry* find_command(std::string_view name) {
  // Both bounds are inclusive: a 34-byte name is compared, a 35-byte one is not. A command added
  // with a name outside them could not be reached until they are widened.
  if (name.size() < kMinCommandName || name.size() > kMaxCommandName) return nullptr;
  for (CommandGroup group : kCommandGroups)
    for (const CommandEntry& entry : group())
      if (entry.name.size() == name.size() && entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

std::optional<Reply> dispatch_command(const AppState& state, const CommandRequest& request) {
  const CommandEntry* entry = find_command(request.name);
  if (entry == nullptr) return std::nullopt;
  // A refusal is returned as the command's reply, and the handler does not run.
  if (auto refused = refusal_while_locked(state, entry->name)) return refused;
  return entry->handler(state, request);
}

bool is_known_command(std::string_view name) { return find_command(name) != nullptr; }

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (CommandGroup group : kCommandGroups)
    for (const CommandEntry& entry : group()) names.push_back(entry.name);
  return names;
}

}  // namespace brindlemar
