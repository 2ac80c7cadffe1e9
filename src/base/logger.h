// The leveled logger: lines on standard error in the form
//   "[<RFC 3339 UTC time, ms> <LEVEL> <target>] <message>"
// The threshold is read once from BRINDLEMAR_LOG (a level, or comma-separated `target=level`
// directives with an optional bare default level); unset or empty means errors only.
// BRINDLEMAR_LOG_STYLE (auto, always, never) colours the level; auto colours only a terminal.
// Thread-safe: each line is written whole. Never pass secrets or command arguments to it.
// The base layer: every other folder may use it; it uses only the C library and fmt.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace brindlemar {

enum class LogLevel { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::string_view kTargetLib = "brindlemar_lib";
inline constexpr std::string_view kTargetCommands = "brindlemar_lib::commands";
inline constexpr std::string_view kTargetDb = "brindlemar_lib::db";

// Reads the environment; returns false when the logger was already initialised.
bool init_logger_from_env();
// For tests: set the directive text directly (same syntax as BRINDLEMAR_LOG).
void init_logger(std::string_view directives, bool colour);

bool log_enabled(LogLevel level, std::string_view target);
// One line as written, with its line break; `time` is the RFC 3339 UTC time with milliseconds.
std::string format_log_line(LogLevel level, std::string_view target, std::string_view message, bool colour,
                            std::string_view time);
void log_write(LogLevel level, std::string_view target, std::string_view message);

template <class... Args>
void log_at(LogLevel level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (!log_enabled(level, target)) return;  // below the threshold: the message is not formatted
  log_write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void log_error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Info, target, format, std::forward<Args>(args)...);
}

}  // namespace brindlemar
