// The one line each exploration prints when it is done, so `ctest -L explore -V` shows what was
// explored and that every invariant held. Printed on standard output, after the test's last check.
#pragma once

#include <cstdint>
#include <string_view>

namespace brindlemar::test {

// "explore <operation>: <k> kill points, <e> error points, all invariants hold"
void print_sweep_summary(std::string_view operation, std::uint64_t kill_points, std::uint64_t error_points);

// "explore <property>: <n> cases, seed <s>"
void print_property_summary(std::string_view property, std::uint64_t cases, std::uint64_t seed);

// "explore <model>: <n> sequences, <s> steps, seed <x>, all invariants hold"
void print_model_summary(std::string_view model, std::uint64_t sequences, std::uint64_t steps, std::uint64_t seed);

}  // namespace brindlemar::test
