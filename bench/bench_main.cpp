// brindlemar-bench [CASE]: each case (or the one named) times our code against a baseline in the
// same run and prints its method line, then "<case> ours=<ms> baseline=<ms> ratio=<median of the
// pair ratios> (min, max) limit <ceiling> ok|OVER" (or FAILED with the reason), then its notes.
// Exits 1 when any case failed or went over its limit.
#include <cstdio>
#include <string_view>

#include "bench_cases.h"
#include "crypto/secret_protection.h"
#include "platform/user_key_store.h"

int main(int argc, char** argv) {
  std::string_view only = argc > 1 ? argv[1] : "";
  // Some cases open their databases in this process without the program's start-up, which is
  // what hands the per-user key store in: a first unlock without one is refused.
  static brindlemar::UserKeyStore key_store;
  brindlemar::use_secret_protection(&key_store);
  int failures = 0;
  for (const auto& c : brindlemar::bench::all_cases()) {
    if (!only.empty() && only != c.name) continue;
    failures += brindlemar::bench::run_case(c) ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
