// The end of a process that cannot go on: a fixed report on standard error, then exit status
// 101 without running any exit handler. Uses nothing but the C library and fmt.
#pragma once

#include <source_location>
#include <string_view>

namespace brindlemar {

inline constexpr int kFatalExitStatus = 101;

// Writes "fatal error in thread '<name>' at <file>:<line>:" and the message on standard error,
// then ends the process with status 101 without running any exit handler.
[[noreturn]] void fatal_exit(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace brindlemar
