// The fault sweep: an operation, given as requests to build/brindlemar-host, is run once without
// a fault and then once for each N = 1, 2, ... with its Nth change to a file or folder killing
// the host, and once with it failing, until the operation completes without reaching N. After
// each run the host is started again (its start-up clean-up runs, and its lock state is read)
// and the caller's invariant checks look at what is left.
//
// The file change seam (platform/file_changes.h) does the counting and the faults; only the
// changes made after the scene's replies count, so the requests that set the scene come first.
// A run's trace tells the checks which of its success replies left a folder or a file's data
// unflushed, and which file took a name unflushed. After an error reply the same host is asked
// again before it ends (`after_error`); a sweep may have every swap of names refused, as file
// systems without RENAME_EXCHANGE refuse it (`no_exchange`).
// Not thread-safe: the seam is asked for through the environment of the host processes it starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/host_process.h"

namespace brindlemar::test {

// Set (to anything), every sweep takes every point, however long it runs.
inline constexpr const char* kFullSweepVariable = "BRINDLEMAR_EXPLORE_FULL";

struct HostRequest {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};

enum class SweepFault { None, Kill, Fail };

// What one run of the operation gave.
struct SweepRun {
  SweepFault fault = SweepFault::None;
  std::uint64_t at = 0;       // the change the fault fell on; 0 for the run without one
  bool reached = false;       // the operation met its `at`th change
  std::string change;         // when it did, that change's kind as the trace names it ("flush-folder")
  bool ended = false;         // the host ended before answering every request
  int exit_code = 0;          // when it ended: its exit code, -1 for a signal
  std::uint64_t changes = 0;  // the changes counted by the last reply that came
  // The replies to the operation's requests that came, in order, each {"ok":..,"value"|"error":..}.
  std::vector<nlohmann::json> replies;
  // For each of those replies, the folders ("<dev>:<inode>") that gained, lost or renamed an
  // entry after the previous reply and were not flushed before this one.
  std::vector<std::vector<std::string>> unflushed;
  // For each of those replies, the files ("<dev>:<inode>") written since counting began whose
  // data was not flushed after their last write, whether or not they still have a name.
  std::vector<std::vector<std::string>> unflushed_files;
  // Files that a rename or a swap gave a new name while their data was not flushed.
  std::vector<std::string> renamed_unflushed;
  // The lock state the scene read before the operation.
  nlohmann::json lock_state_before;

  // "kill at change 7", "fail at change 3", "the run without a fault", for messages.
  std::string describe() const;
  bool all_succeeded() const;
  bool any_failed() const;
  // How many replies succeeded (the replies before the first error reply).
  std::size_t succeeded() const;
};

struct FaultSweep {
  std::string operation;  // the name the summary line gives
  std::filesystem::path data_dir;
  // Brings the data folder, and whatever else the operation touches, to the state before it.
  // Called before every run.
  std::function<void()> prepare;
  // Answered before the count starts; each must succeed. A new host reads its lock state first.
  std::vector<HostRequest> scene;
  // The operation: its requests in order, sent one by one until the first error reply.
  std::vector<HostRequest> requests;
  // Where a request needs what an earlier reply gave (a new trust's id): given the request and the
  // replies so far, the request to send. Unset: each is sent as it is.
  std::function<HostRequest(const HostRequest& request, const std::vector<nlohmann::json>& replies)> shape;
  // The invariants: called after every run with a new host on the same folder that has read its
  // lock state (whose reply is given). Checks report through GoogleTest's expectations.
  std::function<void(const SweepRun& run, testing::HostProcess& host, const nlohmann::json& lock_state)> check;
  // Called after an error reply with the same host, still running, before it is ended: what the
  // process answers now must be what it answered before the operation. Unset: nothing asked.
  std::function<void(const SweepRun& run, testing::HostProcess& same_host)> after_error;
  // Every swap of two names refused with EINVAL, as file systems without RENAME_EXCHANGE do.
  bool no_exchange = false;
  // A sweep that reaches this many changes fails: the operation never completed.
  std::uint64_t most_changes = 3000;
  // Only every `stride`th N from 1 on, and every N of the last `stride` before the end; 1: every N.
  // kFullSweepVariable set in the environment takes every N whatever this says.
  std::uint64_t stride = 1;
};

struct SweepCounts {
  std::uint64_t kill_points = 0;
  std::uint64_t error_points = 0;
};

// Runs the whole sweep; stops at the first run whose checks failed. The run without a fault
// comes first and is checked too.
SweepCounts run_fault_sweep(const FaultSweep& sweep);

// One run of the operation, with the fault `fault` at change `at`, and nothing else: no
// preparation and no checks. For a test that keeps one point as a regression case.
SweepRun run_with_fault(const FaultSweep& sweep, SweepFault fault, std::uint64_t at);

// The state `read_state` gives once the first k requests have been answered, for k = 0 to the
// number of requests, each after a run without a fault and a new start (the lock state read).
std::vector<std::string> states_after_each_request(
    const FaultSweep& sweep, const std::function<std::string(testing::HostProcess& host)>& read_state);

// "<dev>:<inode>" of a folder, as the trace names folders; nothing when it cannot be read.
std::optional<std::string> folder_identity(const std::filesystem::path& folder);

// Replaces `to` by a copy of the tree at `from` (files, folders and links as they are).
void restore_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace brindlemar::test
