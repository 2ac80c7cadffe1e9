// RFC 3339 timestamps in the one form the program stores: UTC, numeric "+00:00" offset (never
// "Z"), and a fraction of 0, 3, 6 or 9 digits by what the nanoseconds allow. Texts of this form
// sort in time order.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace brindlemar {

std::string format_rfc3339(std::chrono::system_clock::time_point when);
std::string now_rfc3339();
// Today's date in UTC as "YYYY-MM-DD".
std::string today_utc();
std::int64_t unix_seconds_now();

}  // namespace brindlemar
