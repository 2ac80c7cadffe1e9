// The timestamps every stored row carries: RFC 3339 in UTC, with the shortest of milli-, micro-
// or nanoseconds that holds the fraction, and none for a whole second.
#include <gtest/gtest.h>

#include <chrono>

#include "models/timestamp.h"

namespace brindlemar {
namespace {

TEST(Timestamp, FormatsEachFractionAndDate) {
  using namespace std::chrono;
  const auto leap_day = sys_days{2024y / February / 29} + 13h + 5min + 9s;
  const struct {
    system_clock::time_point when;
    const char* text;
  } cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00+00:00"},
      {leap_day, "2024-02-29T13:05:09+00:00"},
      {leap_day + 120ms, "2024-02-29T13:05:09.120+00:00"},
      {leap_day + 120us, "2024-02-29T13:05:09.000120+00:00"},
      {leap_day + 5ns, "2024-02-29T13:05:09.000000005+00:00"},
      {leap_day + 999999999ns, "2024-02-29T13:05:09.999999999+00:00"},
      {sys_days{1901y / January / 9} + 3h + 4min + 5s, "1901-01-09T03:04:05+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339(time_point_cast<system_clock::duration>(c.when)), c.text);
}

}  // namespace
}  // namespace brindlemar
