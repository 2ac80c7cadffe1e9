// brindlemar-bench: each case times our code against a baseline in the same run and prints
// "<case> ours=<ms> baseline=<ms> ratio=<ours/baseline>".
#include <cstdio>
#include <string_view>

#include "bench_cases.h"

int main(int argc, char** argv) {
  std::string_view only = argc > 1 ? argv[1] : "";
  int failures = 0;
  for (const auto& c : brindlemar::bench::all_cases()) {
    if (!only.empty() && only != c.name) continue;
    failures += brindlemar::bench::run_case(c) ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
