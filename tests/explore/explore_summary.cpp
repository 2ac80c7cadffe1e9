/*
 * Formats the numbers it is given and checks nothing itself, so a caller must print only after its
 * checks have passed.
 */
#include "explore/explore_summary.h"

#include <fmt/format.h>

#include <cstdio>

namespace brindlemar::test {

void print_sweep_summary(std::string_view operation, std::uint64_t kill_points, std::uint64_t error_points) {
  fmt::print("explore {}: {} kill points, {} error points, all invariants hold\n", operation, kill_points,
             error_points);
  // Into a pipe stdout is fully buffered; the flush hands the line over now, not at exit.
  std::fflush(stdout);
}

void print_property_summary(std::string_view property, std::uint64_t cases, std::uint64_t seed) {
  fmt::print("explore {}: {} cases, seed {}\n", property, cases, seed);
  std::fflush(stdout);
}

void print_model_summary(std::string_view model, std::uint64_t sequences, std::uint64_t steps, std::uint64_t seed) {
  fmt::print("explore {}: {} sequences, {} steps, seed {}, all invariants hold\n", model, sequences, steps, seed);
  std::fflush(stdout);
}

}  // namespace brindlemar::test
