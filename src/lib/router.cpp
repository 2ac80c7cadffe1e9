#include "lib/router.h"

#include <array>
#include <span>

#include "commands/core_commands.h"
#include "commands/passphrase_commands.h"
#include "commands/security_commands.h"
#include "commands/trust_commands.h"

namespace brindlemar {

namespace {

// Each subsystem contributes its rows; together they are the fixed command table.
std::span<const CommandEntry> command_group(std::size_t index) {
  switch (index) {
    case 0: return core_commands();
    case 1: return security_commands();
    case 2: return trust_commands();
    case 3: return passphrase_commands();
    default: return {};
  }
}
constexpr std::size_t kCommandGroups = 4;

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < 4 || name.size() > 34) return nullptr;
  for (std::size_t g = 0; g < kCommandGroups; ++g)
    for (const CommandEntry& entry : command_group(g))
      if (entry.name.size() == name.size() && entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

std::optional<Reply> dispatch_command(const AppState& state, const CommandRequest& request) {
  const CommandEntry* entry = find_command(request.name);
  if (entry == nullptr) return std::nullopt;
  return entry->handler(state, request);
}

bool is_known_command(std::string_view name) { return find_command(name) != nullptr; }

}  // namespace brindlemar
