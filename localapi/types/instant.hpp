#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace rurored::localapi::types {

// A UTC instant with nanosecond resolution. Whole seconds are kept apart from the fraction so
// that every year from 0001 to 9999 fits (a single 64-bit nanosecond count ends in 2262).
struct Instant {
  std::int64_t unix_seconds = 0;  // seconds since 1970-01-01T00:00:00Z
  std::uint32_t nanos = 0;        // 0 to 999'999'999

  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// Why a text is not an RFC 3339 date-time; each kind has one fixed message.
enum class TimeFault {
  OutOfRange,  // a field beyond its range (month 13, hour 24, offset 24:00)
  Impossible,  // a day the month does not have (February 30)
  Invalid,     // a byte where another was required
  TooShort,    // the text ends early
  TooLong,     // bytes after the offset
};

[[nodiscard]] std::string_view message(TimeFault fault);

// RFC 3339 section 5.6 date-time, any offset, converted to UTC. Fractions beyond nanoseconds are
// cut off; a leap second reads as the first second of the next minute. An instant outside the
// years 0000 to 9999 in UTC is out of range, so every instant read can be written back.
[[nodiscard]] std::expected<Instant, TimeFault> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z": no fraction on a whole second, otherwise 3, 6 or 9 digits,
// the fewest that hold the value exactly.
[[nodiscard]] std::string format_rfc3339_utc(Instant instant);
// The same text written into `buffer` (which always holds it), without allocating; a view of it.
using Rfc3339Buffer = std::array<char, 64>;
[[nodiscard]] std::string_view format_rfc3339_utc(Instant instant, Rfc3339Buffer& buffer);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
[[nodiscard]] constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month,
                                                     unsigned day) noexcept {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;

  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

[[nodiscard]] constexpr CivilDate civil_from_days(std::int64_t days) noexcept {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace rurored::localapi::types
