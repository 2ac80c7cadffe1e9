#include "models/timestamp.h"

#include <fmt/format.h>

namespace brindlemar {

std::string format_rfc3339(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto day_point = floor<days>(when);
  const year_month_day ymd{day_point};
  const auto since_midnight = duration_cast<nanoseconds>(when - day_point);
  const hh_mm_ss<nanoseconds> hms{since_midnight};
  const auto nanos = static_cast<std::int64_t>(hms.subseconds().count());

  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) out += fmt::format(".{:03d}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0) out += fmt::format(".{:06d}", nanos / 1'000);
    else out += fmt::format(".{:09d}", nanos);
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(std::chrono::system_clock::now()); }

std::string today_utc() { return now_rfc3339().substr(0, 10); }

std::int64_t unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace brindlemar
