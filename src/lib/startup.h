// Start-up helpers of the window program: the context-creation thread (and the fatal exit).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/fatal_exit.h"
#include "platform/app_context.h"

namespace brindlemar {

inline constexpr std::string_view kThreadStartFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextFailure = "the generated application context failed during creation";

// Runs build_app_context on a named thread with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot be started, and with the
// thread's own failure text when building fails on it.
std::expected<AppContext, std::string> build_app_context_on_thread(AssetSet assets);

}  // namespace brindlemar
