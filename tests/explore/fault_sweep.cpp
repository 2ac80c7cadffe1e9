/*
 * Runs a list of host requests again and again, with a kill or an error at a later file change
 * each time, and checks what is left behind. The fault goes to the host through environment
 * variables, and the host's trace file tells whether the change was met. A run without a fault
 * comes first and gives the number of changes; the kills and then the errors count up until a run
 * no longer meets its change. The scene is prepared afresh before a run, and the checks use a
 * newly started host.
 */
#include "explore/fault_sweep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "platform/file_changes.h"

namespace brindlemar::test {

namespace fs = std::filesystem;

namespace {

// The variables of one host's seam, set while it starts and removed again, so the new start
// after a run has none.
class SeamEnvironment {
 public:
  // Builds one comma-separated value: no exchange with a kill at 7 gives "noexchange,kill:7", and
  // a kill alone gives "kill:7". With neither, the fault variable is not set, but the trace is
  // still asked for.
  SeamEnvironment(SweepFault fault, std::uint64_t at, bool no_exchange, std::size_t from_reply, const fs::path& trace) {
    std::string asked = no_exchange ? "noexchange" : "";
    if (fault != SweepFault::None)
      asked += fmt::format("{}{}:{}", asked.empty() ? "" : ",", fault == SweepFault::Kill ? "kill" : "fail", at);
    if (!asked.empty()) ::setenv(kFileChangeFaultVariable, asked.c_str(), 1);
    ::setenv(kFileChangeFromReplyVariable, std::to_string(from_reply).c_str(), 1);
    ::setenv(kFileChangeTraceVariable, trace.c_str(), 1);
  }
  ~SeamEnvironment() {
    ::unsetenv(kFileChangeFaultVariable);
    ::unsetenv(kFileChangeFromReplyVariable);
    ::unsetenv(kFileChangeTraceVariable);
  }
  SeamEnvironment(const SeamEnvironment&) = delete;
  SeamEnvironment& operator=(const SeamEnvironment&) = delete;
};

// What the trace says: whether the fault's change was met, and per reply its count and folders.
void read_trace(const fs::path& trace, SweepRun& run) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "reached") {
      run.reached = true;
      words >> run.change;
    } else if (word == "reply") {
      // A later reply line overwrites the count, so the last reply's number stands for the run,
      // while the lists below gain one entry per reply.
      words >> run.changes;
      std::vector<std::string> folders, files;
      // The rest of the line is read as pairs of a tag and an id; any tag other than
      // "unflushed-file" counts as a folder.
      for (std::string id; words >> word >> id;) (word == "unflushed-file" ? files : folders).push_back(id);
      run.unflushed.push_back(std::move(folders));
      run.unflushed_files.push_back(std::move(files));
    } else if (word == "renamed-unflushed") {
      words >> word;
      run.renamed_unflushed.push_back(word);
    }
  }
}

// Beside the data folder, so the trace adds no file to the folder under test.
fs::path trace_path(const FaultSweep& sweep) { return sweep.data_dir.parent_path() / "file-change-trace"; }

}  // namespace

std::string SweepRun::describe() const {
  const std::string at_change = change.empty() ? std::string() : fmt::format(" ({})", change);
  switch (fault) {
    case SweepFault::None: return "the run without a fault";
    case SweepFault::Kill: return fmt::format("kill at change {}{}", at, at_change);
    case SweepFault::Fail: return fmt::format("fail at change {}{}", at, at_change);
  }
  return "a run";
}

// A run with no requests that did not end counts as succeeded, which states_after_each_request
// relies on for its first state.
bool SweepRun::all_succeeded() const {
  if (ended) return false;
  for (const nlohmann::json& reply : replies)
    if (!reply.value("ok", false)) return false;
  return true;
}

// Counts only the replies before the first failure; a reply without "ok" counts as failed.
std::size_t SweepRun::succeeded() const {
  std::size_t n = 0;
  while (n < replies.size() && replies[n].value("ok", false)) ++n;
  return n;
}

// Not the opposite of all_succeeded: a host that ended before answering has no failed reply, so
// both can be false.
bool SweepRun::any_failed() const {
  for (const nlohmann::json& reply : replies)
    if (!reply.value("ok", false)) return true;
  return false;
}

SweepRun run_with_fault(const FaultSweep& sweep, SweepFault fault, std::uint64_t at) {
  SweepRun run;
  run.fault = fault;
  run.at = at;
  const fs::path trace = trace_path(sweep);
  // A trace left by the run before would otherwise be taken for this one's if the host wrote none.
  fs::remove(trace);
  std::optional<testing::HostProcess> host;
  {
    // The lock state is read first, as the page does; it belongs to the scene.
    const SeamEnvironment environment(fault, at, sweep.no_exchange, sweep.scene.size() + 1, trace);
    // The host takes the variables over as it starts, so they can go at the end of this block. The
    // reply number passed is one for the lock state plus one per scene request: a scene of two
    // gives 3.
    host.emplace(sweep.data_dir);
  }
  auto scene_reply = [&](const HostRequest& request) {
    const nlohmann::json reply = host->request(request.command, request.args);
    EXPECT_TRUE(reply.value("ok", false)) << "the scene's " << request.command << ": " << reply.dump();
    return reply;
  };
  run.lock_state_before = scene_reply({"get_lock_state"});
  for (const HostRequest& request : sweep.scene) scene_reply(request);
  for (const HostRequest& given : sweep.requests) {
    // The shaping function sees the replies so far, so a request can use values that an earlier
    // one returned.
    const HostRequest request = sweep.shape ? sweep.shape(given, run.replies) : given;
    host->send(request.command, request.args);
    // No line means that the host ended before it answered; its exit code is then collected below.
    auto line = host->read_line();
    if (!line) {
      run.ended = true;
      break;
    }
    run.replies.push_back(nlohmann::json::parse(*line));
    // Later requests are not sent after a failure, so a failed reply is the last one.
    if (!run.replies.back().value("ok", false)) break;
  }
  run.exit_code = run.ended ? host->wait() : 0;
  // The trace of the operation alone: the questions asked after it add replies of their own.
  read_trace(trace, run);
  if (!run.ended && run.any_failed() && sweep.after_error) sweep.after_error(run, *host);
  // Lets go of this host before returning, as the callers start another on the same data folder.
  host.reset();
  return run;
}

SweepCounts run_fault_sweep(const FaultSweep& sweep) {
  SweepCounts counts;
  auto run_and_check = [&](SweepFault fault, std::uint64_t at) -> std::optional<SweepRun> {
    sweep.prepare();
    SweepRun run = run_with_fault(sweep, fault, at);
    // A host may end early only in a kill run whose change was met, and only with the seam's own
    // exit code; any other ending is a failure of the sweep.
    if (run.ended && !(fault == SweepFault::Kill && run.reached && run.exit_code == kFileChangeStopExitCode))
      ADD_FAILURE() << sweep.operation << ", " << run.describe() << ": the host ended with " << run.exit_code
                    << " without the seam ending it";
    testing::HostProcess host(sweep.data_dir);
    const nlohmann::json lock_state = host.request("get_lock_state");
    EXPECT_TRUE(lock_state.value("ok", false))
        << run.describe() << ": the next start's lock state " << lock_state.dump();
    sweep.check(run, host, lock_state);
    // Also true for failures recorded earlier in the same test, so the sweep stops at the first
    // bad point instead of repeating the failure at the later ones.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << sweep.operation << ": the checks failed after " << run.describe();
      return std::nullopt;
    }
    return run;
  };

  const auto clean = run_and_check(SweepFault::None, 0);
  if (!clean) return counts;
  EXPECT_TRUE(clean->all_succeeded()) << sweep.operation << " fails without a fault";
  const std::uint64_t total = clean->changes;
  // The long sweep takes every point.
  const std::uint64_t stride = std::getenv(kFullSweepVariable) != nullptr ? 1 : sweep.stride;

  for (const SweepFault fault : {SweepFault::Kill, SweepFault::Fail}) {
    std::uint64_t& points = fault == SweepFault::Kill ? counts.kill_points : counts.error_points;
    for (std::uint64_t at = 1;; ++at) {
      // With a stride, the points in between are left out until the last stretch before the end
      // the run without a fault found; a failure may take a longer way, which is swept in full.
      const bool near_end = at + stride > total;
      // With a stride of 8 and 50 changes, points 1, 9, 17, 25, 33 and 41 are taken, then all from
      // 43 on. A total of 8 or less is swept in full.
      if (stride > 1 && !near_end && (at - 1) % stride != 0) continue;
      // The loop has no upper end of its own, so this limit stops an operation that keeps meeting
      // changes.
      if (at > sweep.most_changes) {
        ADD_FAILURE() << sweep.operation << " still reaches change " << at << " with a fault at each";
        return counts;
      }
      const auto run = run_and_check(fault, at);
      if (!run) return counts;
      // The first run that does not meet its change ends this fault's sweep; it was checked like
      // the others but is not counted as a point.
      if (!run->reached) break;
      ++points;
    }
  }
  return counts;
}

// Three requests give four states: index 0 is the scene alone and index k the state after the
// first k requests. The scene is prepared again for each k, so no run builds on the one before.
std::vector<std::string> states_after_each_request(
    const FaultSweep& sweep, const std::function<std::string(testing::HostProcess& host)>& read_state) {
  std::vector<std::string> states;
  for (std::size_t k = 0; k <= sweep.requests.size(); ++k) {
    FaultSweep first = sweep;
    first.requests.resize(k);
    sweep.prepare();
    const SweepRun run = run_with_fault(first, SweepFault::None, 0);
    EXPECT_TRUE(run.all_succeeded()) << sweep.operation << ": the first " << k << " requests without a fault: "
                                     << (run.replies.empty() ? std::string("no reply") : run.replies.back().dump());
    // The state is read through a fresh start, so it shows what the run left on disk and not what
    // its host held in memory.
    testing::HostProcess host(sweep.data_dir);
    EXPECT_TRUE(host.request("get_lock_state").value("ok", false));
    states.push_back(read_state(host));
  }
  return states;
}

// Device and inode together name the folder itself, so two paths to it give the same text. stat
// follows links, and any failure of it, such as a missing folder, gives no value.
std::optional<std::string> folder_identity(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return fmt::format("{}:{}", st.st_dev, st.st_ino);
}

// The target is removed first, because copying over it would leave files that a run had added.
// Symbolic links are copied as links, not as the files they point to.
void restore_tree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

}  // namespace brindlemar::test
