// The benchmark harness and registry. A case times our code against a baseline that does the same
// work the way a careful engineer would write it, in the same process and run:
//   - both sides are warmed up first, then run in pairs whose order alternates from pair to pair,
//     so neither side always meets the machine (caches, allocator, clock speed) in the other's wake;
//   - the case's ratio is the median of the per-pair ratios ours/baseline, shown with their min
//     and max;
//   - each side's output is checked after every run, warm-ups included; a failed check, a thrown
//     exception or a baseline that measures 0 fails the case;
//   - the limit is a ceiling the median ratio must stay at or below.
// A case registers itself with a static `Register` object in its own file. Single-threaded.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace brindlemar::bench {

// What a side's check answers: nothing, or what was wrong with the run's output.
using Check = std::expected<void, std::string>;

struct Side {
  std::function<void()> prepare;  // before each run, not timed; may be empty
  std::function<void()> work;     // timed
  std::function<Check()> check;   // after each run, not timed
};

struct Method {
  std::string text;  // one line: what each side does
  double limit;      // the median ratio must stay at or below this
  int warmups = 2;
  int pairs = 9;
};

struct Result {
  std::string method;
  double limit = 0;
  int warmups = 0;
  int pairs = 0;
  double ours_seconds = 0;  // medians of each side's runs
  double baseline_seconds = 0;
  double ratio = 0;  // median of the per-pair ratios
  double min_ratio = 0;
  double max_ratio = 0;
  std::string error;               // set when the case failed
  std::vector<std::string> notes;  // further figures the case prints under its result
};

// Runs the warm-ups and the pairs and checks every run.
Result measure(const Method& method, const Side& ours, const Side& baseline);
// A case whose fixture could not be set up.
Result failed(std::string method, std::string error);

// A check that fails with `message` unless `ok`.
inline Check expect(bool ok, std::string message) {
  if (ok) return {};
  return std::unexpected(std::move(message));
}

// Runs the statements of `sql` for a fixture or a baseline; throws with the text's start and
// SQLite's message when one fails.
void exec_sql(sqlite3* conn, const std::string& sql);

struct Case {
  std::string name;
  std::function<Result()> run;
};

std::vector<Case>& all_cases();
// Runs the case and prints its method line, its result line and its notes; true when it passed.
bool run_case(const Case& c);

struct Register {
  Register(std::string name, std::function<Result()> run) { all_cases().push_back({std::move(name), std::move(run)}); }
};

}  // namespace brindlemar::bench
