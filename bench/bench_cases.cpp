#include "bench_cases.h"

#include <algorithm>
#include <cstdio>

namespace brindlemar::bench {

std::vector<Case>& all_cases() {
  static std::vector<Case> cases;
  return cases;
}

bool run_case(const Case& c) {
  const Timing t = c.run();
  const double ratio = t.baseline > 0 ? t.ours / t.baseline : 0;
  const bool ok = ratio < t.limit;
  std::printf("%-16s ours=%.3fms baseline=%.3fms ratio=%.3f (limit %.2f) %s\n", c.name.c_str(), t.ours * 1e3,
              t.baseline * 1e3, ratio, t.limit, ok ? "ok" : "OVER");
  std::fflush(stdout);
  return ok;
}

double median_seconds(int runs, const std::function<void()>& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace brindlemar::bench
