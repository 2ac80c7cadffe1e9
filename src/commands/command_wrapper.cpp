/*
 * Builds the failure texts for run_command; a null `what`, passed by its catch-all handler, reads
 * as "unknown error".
 */
#include "commands/command_wrapper.h"

namespace brindlemar::detail {

std::string missing_db_text(std::string_view command) {
  return fmt::format("state `db` is not registered for command `{}`", command);
}

std::string exception_text(std::string_view command, const char* what) {
  return fmt::format("command {} failed: {}", command, what ? what : "unknown error");
}

}  // namespace brindlemar::detail
