#include "commands/core_commands.h"

#include <atomic>

#include "commands/export_reveal.h"
#include "base/logger.h"

namespace brindlemar {

namespace {

std::atomic<bool> g_export_reveal{false};

std::expected<std::string, std::string> ping() { return std::string("pong"); }

std::expected<void, std::string> set_export_reveal(bool reveal) {
  g_export_reveal.exchange(reveal);
  log_info(kTargetCommands, "Export reveal set to: {}", reveal);
  return {};
}

constexpr CommandEntry kCoreCommands[] = {
    {"ping", &run_command<&ping, NoDb>},
    {"set_export_reveal", &run_command<&set_export_reveal, NoDb, Bool<"reveal">>},
};

}  // namespace

bool export_reveal() { return g_export_reveal.load(std::memory_order_relaxed); }
void set_export_reveal_switch(bool reveal) { g_export_reveal.exchange(reveal); }

std::span<const CommandEntry> core_commands() { return kCoreCommands; }

}  // namespace brindlemar
