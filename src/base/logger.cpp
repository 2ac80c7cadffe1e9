/*
 * Filters log messages by level and target and writes those that pass to standard error.
 * Initialisation parses the directive text into g_state, which log_enabled then consults for the
 * threshold and log_write for the colour. log_write does not check the level itself, so callers go
 * through log_enabled first, as log_at does. The mutex covers the output alone; g_state is
 * replaced without a lock, so initialisation has to be finished before other threads log.
 */
#include "base/logger.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace brindlemar {

namespace {

struct Directive {
  std::string target;  // empty: the default for every target
  LogLevel level;
};

struct LoggerState {
  std::vector<Directive> directives;
  LogLevel default_level = LogLevel::Error;
  // The highest level that the default or a directive lets through, kept so that log_enabled can
  // turn most detailed messages away without a scan.
  LogLevel max_level = LogLevel::Error;
  bool colour = false;
};

std::mutex g_write_mutex;
std::atomic<bool> g_initialised{false};
LoggerState g_state;

// Matches without regard to case, given that the names passed to eq are lower-case. On an unknown
// word it returns false and leaves level untouched.
bool parse_level(std::string_view text, LogLevel& level) {
  auto eq = [&](std::string_view name) {
    if (text.size() != name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
    return true;
  };
  if (eq("off")) level = LogLevel::Off;
  else if (eq("error")) level = LogLevel::Error;
  else if (eq("warn")) level = LogLevel::Warn;
  else if (eq("info")) level = LogLevel::Info;
  else if (eq("debug")) level = LogLevel::Debug;
  else if (eq("trace")) level = LogLevel::Trace;
  else return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// For "warn,db=trace" the default becomes Warn, one directive sets db to Trace, and max_level ends
// as Trace. Spaces and tabs around parts are dropped and empty parts skipped. A part whose text
// after '=' is no level is ignored, and of several bare levels the last one counts.
LoggerState parse_directives(std::string_view text) {
  LoggerState state;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view part = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (part.empty()) continue;
    LogLevel level;
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (parse_level(part, level)) {
        state.default_level = level;
      } else {
        // A bare target name enables everything for it.
        state.directives.push_back({std::string(part), LogLevel::Trace});
      }
    } else if (parse_level(trim(part.substr(eq + 1)), level)) {
      state.directives.push_back({std::string(trim(part.substr(0, eq))), level});
    }
  }
  state.max_level = state.default_level;
  for (const auto& d : state.directives)
    if (d.level > state.max_level) state.max_level = d.level;
  return state;
}

// A plain text prefix, not bound to "::" borders: "db" matches "db::pool" and also "dbx".
bool target_matches(std::string_view prefix, std::string_view target) {
  return target.substr(0, prefix.size()) == prefix;
}

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN ";
    case LogLevel::Info: return "INFO ";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
    default: return "     ";
  }
}

const char* level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "\x1b[31m";
    case LogLevel::Warn: return "\x1b[33m";
    case LogLevel::Info: return "\x1b[32m";
    case LogLevel::Debug: return "\x1b[34m";
    default: return "\x1b[36m";
  }
}

std::string utc_millis_now() {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  // Rounding down to the day splits the instant into a date and a time of day that is not
  // negative, even before 1970.
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> hms{now - day};
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

}  // namespace

void init_logger(std::string_view directives, bool colour) {
  g_state = parse_directives(directives);
  g_state.colour = colour;
  g_initialised.store(true);
}

bool init_logger_from_env() {
  // Guards only this entry point: init_logger itself replaces the state each time it is called.
  if (g_initialised.load()) return false;
  const char* directives = std::getenv("BRINDLEMAR_LOG");
  const char* style = std::getenv("BRINDLEMAR_LOG_STYLE");
  const std::string_view style_text = style ? style : "auto";
  bool colour = false;
  if (style_text == "always") colour = true;
  else if (style_text == "never") colour = false;
  else colour = isatty(STDERR_FILENO) == 1;
  init_logger(directives ? directives : "", colour);
  return true;
}

bool log_enabled(LogLevel level, std::string_view target) {
  if (level > g_state.max_level) return false;
  LogLevel threshold = g_state.default_level;
  std::size_t best = 0;
  bool found = false;
  for (const auto& d : g_state.directives) {
    // The longest matching target wins, and of equal ones the later. With
    // "brindlemar_lib=info,brindlemar_lib::db=debug" the target "brindlemar_lib::db" matches both,
    // and 18 characters beat 14, so Debug applies.
    if (target_matches(d.target, target) && (!found || d.target.size() >= best)) {
      threshold = d.level;
      best = d.target.size();
      found = true;
    }
  }
  // Off is 0 and so lies under every threshold; it has to be refused explicitly.
  return level <= threshold && level != LogLevel::Off;
}

std::string format_log_line(LogLevel level, std::string_view target, std::string_view message, bool colour,
                            std::string_view time) {
  std::string line;
  line.reserve(64 + message.size());
  line += '[';
  line += time;
  line += ' ';
  if (colour) line += level_colour(level);
  line += level_name(level);
  if (colour) line += "\x1b[0m";
  line += ' ';
  line += target;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void log_write(LogLevel level, std::string_view target, std::string_view message) {
  // The line is complete before the lock is taken, so threads wait for one another only during the
  // write.
  const std::string line = format_log_line(level, target, message, g_state.colour, utc_millis_now());
  std::lock_guard<std::mutex> held(g_write_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace brindlemar
