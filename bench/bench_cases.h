// The benchmark registry. Each case returns its two timings (seconds); a case registers itself
// with a static `Register` object in its own file.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brindlemar::bench {

struct Timing {
  double ours;
  double baseline;
  double limit;  // the ratio ours/baseline must stay below this
};

struct Case {
  std::string name;
  std::function<Timing()> run;
};

std::vector<Case>& all_cases();
bool run_case(const Case& c);

struct Register {
  Register(std::string name, std::function<Timing()> run) { all_cases().push_back({std::move(name), std::move(run)}); }
};

// Median seconds of `runs` calls of f.
double median_seconds(int runs, const std::function<void()>& f);

}  // namespace brindlemar::bench
