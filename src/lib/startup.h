// Start-up helpers shared by the window program: the fatal exit and the context-creation thread.
#pragma once

#include <expected>
#include <source_location>
#include <string>
#include <string_view>

#include "lib/app_context.h"

namespace brindlemar {

inline constexpr int kFatalExitStatus = 101;
inline constexpr std::string_view kThreadStartFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextFailure = "the generated application context failed during creation";

// Writes "fatal error in thread '<name>' at <file>:<line>:" and the message on standard error,
// then ends the process with status 101 without running any exit handler.
[[noreturn]] void fatal_exit(std::string_view message, std::source_location where = std::source_location::current());

// Runs build_app_context on a named thread with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot be started, and with the
// thread's own failure text when building fails on it.
std::expected<AppContext, std::string> build_app_context_on_thread(AssetSet assets);

}  // namespace brindlemar
