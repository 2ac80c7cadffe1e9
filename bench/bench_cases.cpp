/*
 * Times our code against a baseline and turns the timings into a pass or fail that is printed.
 * Cases gather in one registry while static objects are initialised; running a case calls its
 * function, which normally builds two sides and hands them to the measuring loop. That loop runs
 * each side through prepare, work and check, and stops at the first error, which travels back as
 * text in the result instead of as an exception.
 */
#include "bench_cases.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace brindlemar::bench {
namespace {

// Takes its own copy to sort. Seven values give the fourth, four give the mean of the second and
// third; an empty list has no median, so at least one pair must be run.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One checked run of a side: its time in seconds, or what went wrong.
std::expected<double, std::string> run_side(const Side& side, const char* label) {
  try {
    // An empty std::function would throw when called, so only the optional step is tested first.
    if (side.prepare) side.prepare();
    const auto start = std::chrono::steady_clock::now();
    side.work();
    // The clock is read before the check runs, which keeps checking out of the time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (Check checked = side.check(); !checked) return std::unexpected(std::string(label) + ": " + checked.error());
    return seconds;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(label) + " threw: " + e.what());
  }
}

}  // namespace

std::vector<Case>& all_cases() {
  // Built on the first call, so registering works whatever order the source files' static objects
  // are initialised in.
  static std::vector<Case> cases;
  return cases;
}

Result failed(std::string method, std::string error) {
  Result result;
  result.method = std::move(method);
  result.error = std::move(error);
  return result;
}

Result measure(const Method& method, const Side& ours, const Side& baseline) {
  Result result;
  result.method = method.text;
  result.limit = method.limit;
  result.warmups = method.warmups;
  result.pairs = method.pairs;
  for (int i = 0; i < method.warmups; ++i) {
    for (const auto& [side, label] : {std::pair{&ours, "ours"}, std::pair{&baseline, "baseline"}}) {
      if (auto run = run_side(*side, label); !run) {
        result.error = "warm-up " + run.error();
        return result;
      }
    }
  }
  std::vector<double> ours_times, baseline_times, ratios;
  for (int pair = 0; pair < method.pairs; ++pair) {
    double seconds[2] = {0, 0};  // ours, baseline
    const bool ours_first = pair % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      // Pair 0 runs ours then baseline, pair 1 baseline then ours.
      const bool our_turn = (turn == 0) == ours_first;
      auto run = run_side(our_turn ? ours : baseline, our_turn ? "ours" : "baseline");
      if (!run) {
        result.error = run.error();
        return result;
      }
      seconds[our_turn ? 0 : 1] = *run;
    }
    if (!(seconds[1] > 0)) {
      result.error = "the baseline measured 0";
      return result;
    }
    ours_times.push_back(seconds[0]);
    baseline_times.push_back(seconds[1]);
    ratios.push_back(seconds[0] / seconds[1]);
  }
  result.ours_seconds = median(ours_times);
  result.baseline_seconds = median(baseline_times);
  // Not the quotient of the two medians above: pairs 1/2, 4/4 and 9/3 give ratio 1, while the
  // medians 4 and 3 would give 1.33.
  result.ratio = median(ratios);
  result.min_ratio = *std::min_element(ratios.begin(), ratios.end());
  result.max_ratio = *std::max_element(ratios.begin(), ratios.end());
  return result;
}

void exec_sql(sqlite3* conn, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before the free below, which releases SQLite's buffer.
    const std::string text = message ? message : sqlite3_errmsg(conn);
    sqlite3_free(message);
    throw std::runtime_error(sql.substr(0, 40) + ": " + text);
  }
}

bool run_case(const Case& c) {
  Result r;
  try {
    r = c.run();
  } catch (const std::exception& e) {
    r = failed("", std::string("the case threw: ") + e.what());
  }
  const char* name = c.name.c_str();
  if (!r.method.empty())
    std::printf("%-17s method: %s; %d warm-ups, %d pairs in alternating order, median of the pair ratios\n", name,
                r.method.c_str(), r.warmups, r.pairs);
  // An untouched Result has ratio 0 and limit 0, which would pass without the test on pairs.
  const bool ok = r.error.empty() && r.pairs > 0 && r.ratio <= r.limit;
  if (!r.error.empty()) {
    std::printf("%-17s FAILED: %s\n", name, r.error.c_str());
  } else {
    std::printf("%-17s ours=%.3fms baseline=%.3fms ratio=%.3f (min %.3f, max %.3f) limit %.2f %s\n", name,
                r.ours_seconds * 1e3, r.baseline_seconds * 1e3, r.ratio, r.min_ratio, r.max_ratio, r.limit,
                ok ? "ok" : "OVER");
  }
  for (const std::string& note : r.notes) std::printf("%-17s %s\n", name, note.c_str());
  std::fflush(stdout);
  return ok;
}

}  // namespace brindlemar::bench
