/*
 * Splits a system clock time into a UTC date and a time of day and writes both as fixed-width
 * digits. The current time and today's date go through that one formatter, while the Unix seconds
 * come straight from the clock.
 */
#include "models/timestamp.h"

#include <cstdint>

namespace brindlemar {

namespace {

// `value`'s last `width` decimal digits, zero-padded.
void append_digits(std::string& out, std::int64_t value, int width) {
  char digits[20];
  // Filled from the right, since the remainder yields the last digit first; a negative value would
  // give characters below '0'.
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

std::string format_rfc3339(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past, so a time before 1970 still falls on its own day and the time
  // since midnight is never negative.
  const auto day_point = floor<days>(when);
  const year_month_day ymd{day_point};
  const auto since_midnight = duration_cast<nanoseconds>(when - day_point);
  const hh_mm_ss<nanoseconds> hms{since_midnight};
  const auto nanos = static_cast<std::int64_t>(hms.subseconds().count());
  const int year = static_cast<int>(ymd.year());

  // Written digit by digit: every new row's timestamps pass through here. A time point of the
  // system clock (nanoseconds in 64 bits) lies within the years 1677 to 2262.
  std::string out;
  // The longest form: 19 characters of date and time, a point with 9 digits, 6 of offset.
  out.reserve(35);
  append_digits(out, year, 4);
  out.push_back('-');
  append_digits(out, static_cast<unsigned>(ymd.month()), 2);
  out.push_back('-');
  append_digits(out, static_cast<unsigned>(ymd.day()), 2);
  out.push_back('T');
  append_digits(out, hms.hours().count(), 2);
  out.push_back(':');
  append_digits(out, hms.minutes().count(), 2);
  out.push_back(':');
  append_digits(out, hms.seconds().count(), 2);
  if (nanos != 0) {
    out.push_back('.');
    // The shortest width that loses nothing: 250'000'000 gives .250, 1'500 gives .000001500.
    if (nanos % 1'000'000 == 0) append_digits(out, nanos / 1'000'000, 3);
    else if (nanos % 1'000 == 0) append_digits(out, nanos / 1'000, 6);
    else append_digits(out, nanos, 9);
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
