#include "commands/passphrase_commands.h"

#include "services/security_service/security_service.h"

namespace brindlemar {

namespace {

constexpr CommandEntry kPassphraseCommands[] = {
    {"change_passphrase", &run_command<&change_passphrase, TakesDb, Text<"currentPassphrase">, Text<"newPassphrase">>},
    {"get_recovery_codes", &run_command<&get_recovery_codes, TakesDb>},
    {"verify_recovery_code", &run_command<&verify_recovery_code, TakesDb, Text<"code">>},
    {"reset_passphrase_with_recovery",
     &run_command<&reset_passphrase_with_recovery, TakesDb, Text<"recoveryCode">, Text<"newPassphrase">>},
};

}  // namespace

std::span<const CommandEntry> passphrase_commands() { return kPassphraseCommands; }

}  // namespace brindlemar
