/*
 * Works out the parameters of a RapidCheck run and turns its result into either the summary line
 * or a test failure.
 */
#include "explore/explore_property.h"

#include <cstdlib>
#include <sstream>

#include "explore/explore_summary.h"

namespace brindlemar::test {

rc::detail::TestParams property_params(int budget) {
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  const char* given = std::getenv("RC_PARAMS");
  if (given == nullptr || std::string_view(given).find("max_success") == std::string_view::npos) {
    int scale = 1;
    // Text that atoi reads as 0 or 1 leaves the scale at 1; a budget of 40 at scale 3 gives 120
    // cases.
    if (const char* s = std::getenv("BRINDLEMAR_EXPLORE_SCALE"); s != nullptr && std::atoi(s) > 1) scale = std::atoi(s);
    params.maxSuccess = budget * scale;
  }
  return params;
}

void report_property(std::string_view property, const rc::detail::TestParams& params,
                     const rc::detail::TestResult& result) {
  // Anything but success, a run that gave up included, goes on to the failure below.
  if (result.is<rc::detail::SuccessResult>()) {
    const auto& success = result.get<rc::detail::SuccessResult>();
    print_property_summary(property, static_cast<std::uint64_t>(success.numSuccess), params.seed);
    return;
  }
  std::ostringstream message;
  rc::detail::printResultMessage(result, message);
  ADD_FAILURE() << "explore " << property << " failed (seed " << params.seed << "):\n" << message.str();
}

}  // namespace brindlemar::test
