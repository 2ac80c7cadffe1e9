// A test seam for kill tests, in the manner of SQLite's own crash tests: once installed, the
// process ends at once (std::_Exit, no handlers run) with kWriteStopExitCode right after its Nth
// change to a database file (a write, truncation or sync of a file, or a file's deletion, such
// as a journal's at commit).
// A test steps N through every change an operation makes and finds, after each stop, what the
// files hold. Installed only by the command host, and only when a test asks for it; it must be
// installed before any connection is opened. Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace brindlemar {

inline constexpr int kWriteStopExitCode = 86;

// The environment variable the command host reads at start-up: the N above.
inline constexpr const char* kWriteStopVariable = "BRINDLEMAR_TEST_STOP_AFTER_WRITES";

// Makes the seam SQLite's default file layer; `changes` must be at least 1.
std::expected<void, std::string> stop_after_database_writes(std::uint64_t changes);

}  // namespace brindlemar
