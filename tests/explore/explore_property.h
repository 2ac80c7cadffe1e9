// Runs one RapidCheck property as an exploration: its cases and seed come from RC_PARAMS as
// RapidCheck reads them, its number of cases from the property's own budget unless RC_PARAMS
// names `max_success` (or BRINDLEMAR_EXPLORE_SCALE multiplies the budget), and it prints the
// summary line once every case held. A failure is a test failure with the shrunk case and the
// parameters that reproduce it.
#pragma once

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <string>
#include <string_view>

namespace brindlemar::test {

// The parameters of one property run: RapidCheck's, with `budget` cases unless asked otherwise.
rc::detail::TestParams property_params(int budget);

// Reports a finished run: the shrunk case as a test failure, or the summary line.
void report_property(std::string_view property, const rc::detail::TestParams& params,
                     const rc::detail::TestResult& result);

template <typename Testable>
void check_property(std::string_view property, int budget, Testable&& testable) {
  const rc::detail::TestParams params = property_params(budget);
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(property);
  metadata.description = std::string(property);
  report_property(property, params, rc::detail::checkTestable(std::forward<Testable>(testable), metadata, params));
}

}  // namespace brindlemar::test
