// One process per data folder: an exclusive advisory lock (flock) on a lock file in the folder,
// held until the process ends. The system releases it when the process dies, so a crash never
// leaves a stale lock. The descriptor is not inherited by child processes (the web view's).
// Claiming the same folder again in the same process succeeds. Safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brindlemar {

inline constexpr const char* kDataDirLockFileName = "brindlemar.lock";

struct DataDirLockFailure {
  bool held_elsewhere = false;  // another process holds the lock
  std::string reason;           // otherwise: why the lock file could not be opened or locked
};

// The folder must exist.
std::expected<void, DataDirLockFailure> hold_data_dir_lock(const std::filesystem::path& dir);

}  // namespace brindlemar
