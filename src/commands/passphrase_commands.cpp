#include "commands/passphrase_commands.h"

#include <nlohmann/json.hpp>

#include "encryption/secret_text.h"
#include "services/security_service/security_service.h"

namespace brindlemar {

namespace {

// The codes are shown this once: their reply is built at its final size and their tree wiped.
std::expected<SecretJsonText, std::string> recovery_codes_reply(Database& db) {
  auto codes = get_recovery_codes(db);
  if (!codes) return std::unexpected(std::move(codes.error()));
  // Every character escaped as \u00XX at worst, with its quotes and comma.
  std::size_t bound = 2;
  for (const auto& code : *codes)
    if (code.is_string()) bound += code.get_ref<const std::string&>().size() * 6 + 3;
  SecretJsonText reply;
  reply.text.reserve(bound);
  write_json_value(reply.text, *codes);
  wipe_json_strings(*codes);
  return reply;
}

constexpr CommandEntry kPassphraseCommands[] = {
    {"change_passphrase",
     &run_command<&change_passphrase, TakesDb, Secret<"currentPassphrase">, Secret<"newPassphrase">>},
    {"get_recovery_codes", &run_command<&recovery_codes_reply, TakesDb>},
    {"verify_recovery_code", &run_command<&verify_recovery_code, TakesDb, Secret<"code">>},
    {"reset_passphrase_with_recovery",
     &run_command<&reset_passphrase_with_recovery, TakesDb, Secret<"recoveryCode">, Secret<"newPassphrase">>},
};

}  // namespace

std::span<const CommandEntry> passphrase_commands() { return kPassphraseCommands; }

}  // namespace brindlemar
