/*
 * Converts between RFC 3339 text and Instant in both directions. Reading has two stages:
 * read_fields walks a TimeCursor over the text and checks only its shape, then parse_rfc3339
 * checks the ranges, turns the date into seconds and takes off the offset. A fault of shape is
 * therefore reported before a fault of range. Writing splits the seconds into a day and a second
 * of that day and fills a buffer owned by the caller.
 */
#include "localapi/types/instant.hpp"

#include <cstdio>

namespace rurored::localapi::types {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// The instants that have a four-digit year in UTC, the only ones the writer can give back.
constexpr std::int64_t kFirstSecond = days_from_civil(0, 1, 1) * kSecondsPerDay;
// Exclusive bound: the first second of year 10000.
constexpr std::int64_t kPastLastSecond = days_from_civil(10000, 1, 1) * kSecondsPerDay;

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool is_leap(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must already be known to be 1 to 12, as it indexes the table unchecked.
unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Reads the fixed-width fields of RFC 3339 section 5.6 left to right.
class TimeCursor {
 public:
  explicit TimeCursor(std::string_view text) : text_(text) {}

  // Running out of text and meeting a wrong byte are separate faults. On a fault the cursor stays
  // where the missing or wrong byte is.
  [[nodiscard]] std::expected<unsigned, TimeFault> digits(int count) {
    unsigned value = 0;
    for (int k = 0; k < count; ++k) {
      if (i_ >= text_.size()) return std::unexpected(TimeFault::TooShort);
      const char c = text_[i_];
      if (c < '0' || c > '9') return std::unexpected(TimeFault::Invalid);
      value = value * 10 + static_cast<unsigned>(c - '0');
      ++i_;
    }
    return value;
  }

  // One of the bytes in `allowed`; returns which.
  [[nodiscard]] std::expected<char, TimeFault> one_of(std::string_view allowed) {
    if (i_ >= text_.size()) return std::unexpected(TimeFault::TooShort);
    const char c = text_[i_];
    if (allowed.find(c) == std::string_view::npos) return std::unexpected(TimeFault::Invalid);
    ++i_;
    return c;
  }

  [[nodiscard]] bool next_is(char c) const { return i_ < text_.size() && text_[i_] == c; }
  [[nodiscard]] bool at_end() const { return i_ >= text_.size(); }

  // time-secfrac = "." 1*DIGIT, at the point; nanoseconds, further digits cut off.
  [[nodiscard]] std::expected<std::uint32_t, TimeFault> fraction() {
    // Steps over the point without testing it; the caller has already seen it with next_is.
    ++i_;
    if (i_ >= text_.size()) return std::unexpected(TimeFault::TooShort);
    std::uint32_t nanos = 0;
    std::size_t count = 0;  // bounded by the text, however many digits a hostile body holds
    for (; i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9'; ++i_, ++count) {
      // Nine digits are at most 999'999'999, which fits 32 bits. Later digits are consumed but not
      // added, so .1234567899 gives 123456789.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text_[i_] - '0');
    }
    if (count == 0) return std::unexpected(TimeFault::Invalid);
    // Scales a short fraction up to nanoseconds: .25 gives 25 after two digits, then seven
    // multiplications make it 250'000'000.
    for (; count < 9; ++count) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t i_ = 0;
};

// The numbers as written, in the text's own offset. They are not checked for range yet, so a month
// may be 99 here.
struct Fields {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
  int offset_sign = 0;  // 0 for Z
  unsigned offset_hour = 0, offset_minute = 0;
};

// Both macros return the fault from the function that uses them. The do-while form makes each a
// single statement, which lets one follow an if without braces.
#define TIME_CHECK(expr)                                   \
  do {                                                     \
    const auto result_ = (expr);                           \
    if (!result_) return std::unexpected(result_.error()); \
  } while (false)
#define TIME_TRY(target, expr)                             \
  do {                                                     \
    const auto result_ = (expr);                           \
    if (!result_) return std::unexpected(result_.error()); \
    target = *result_;                                     \
  } while (false)

// full-date "T" partial-time time-offset
[[nodiscard]] std::expected<Fields, TimeFault> read_fields(std::string_view text) {
  TimeCursor in(text);
  Fields f;
  TIME_TRY(f.year, in.digits(4));
  TIME_CHECK(in.one_of("-"));
  TIME_TRY(f.month, in.digits(2));
  TIME_CHECK(in.one_of("-"));
  TIME_TRY(f.day, in.digits(2));
  TIME_CHECK(in.one_of("Tt"));  // section 5.6 allows the lower-case letter
  TIME_TRY(f.hour, in.digits(2));
  TIME_CHECK(in.one_of(":"));
  TIME_TRY(f.minute, in.digits(2));
  TIME_CHECK(in.one_of(":"));
  TIME_TRY(f.second, in.digits(2));
  if (in.next_is('.')) TIME_TRY(f.nanos, in.fraction());
  char zone = 0;
  TIME_TRY(zone, in.one_of("Zz+-"));
  if (zone == '+' || zone == '-') {
    f.offset_sign = zone == '+' ? 1 : -1;
    TIME_TRY(f.offset_hour, in.digits(2));
    TIME_CHECK(in.one_of(":"));
    TIME_TRY(f.offset_minute, in.digits(2));
  }
  // Tested last, so extra bytes are reported only when all before them had the right shape.
  if (!in.at_end()) return std::unexpected(TimeFault::TooLong);
  return f;
}

#undef TIME_TRY
#undef TIME_CHECK

}  // namespace

std::string_view message(TimeFault fault) {
  switch (fault) {
    case TimeFault::OutOfRange:
      return "input is out of range";
    case TimeFault::Impossible:
      return "no possible date and time matching input";
    case TimeFault::Invalid:
      return "input contains invalid characters";
    case TimeFault::TooShort:
      return "premature end of input";
    case TimeFault::TooLong:
      return "trailing input";
  }
  return "";
}

// RFC 3339 section 5.6; section 5.7 gives the ranges (second 60 only for a leap second).
std::expected<Instant, TimeFault> parse_rfc3339(std::string_view text) {
  const auto fields = read_fields(text);
  if (!fields) return std::unexpected(fields.error());
  const Fields& f = *fields;
  // Has to precede days_in_month, which needs a valid month. A day of 31 passes here for any month
  // and is left to the next check.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 60 || f.offset_hour > 23 || f.offset_minute > 59) {
    return std::unexpected(TimeFault::OutOfRange);
  }
  if (f.day > days_in_month(f.year, f.month)) return std::unexpected(TimeFault::Impossible);
  const std::int64_t local = days_from_civil(f.year, f.month, f.day) * kSecondsPerDay +
                             f.hour * 3600 + f.minute * 60 + f.second;
  // The cast to a signed type comes before the sign is applied; multiplying -1 by an unsigned
  // value would wrap around instead.
  const std::int64_t offset =
      f.offset_sign * static_cast<std::int64_t>(f.offset_hour * 3600 + f.offset_minute * 60);
  // A positive offset means local time is ahead of UTC: 2024-01-01T00:30:00+01:00 becomes
  // 2023-12-31T23:30:00Z.
  const std::int64_t utc = local - offset;
  // An offset or a leap second can carry the year past 0000 or 9999, beyond what can be written.
  if (utc < kFirstSecond || utc >= kPastLastSecond) return std::unexpected(TimeFault::OutOfRange);
  return Instant{utc, f.nanos};
}

namespace {

// `digits` decimal digits of `value`, zero-padded, at `at`.
char* put_digits(char* at, std::uint64_t value, int digits) {
  // Fills from the last place backwards. A value with more than `digits` digits would lose its
  // leading ones, so callers pass values that fit.
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + digits;
}

}  // namespace

std::string_view format_rfc3339_utc(Instant instant, Rfc3339Buffer& buffer) {
  std::int64_t days = instant.unix_seconds / kSecondsPerDay;
  std::int64_t second_of_day = instant.unix_seconds % kSecondsPerDay;
  // Division truncates toward zero, so times before 1970 need moving to the previous day: -1 gives
  // day 0 and second -1, corrected to day -1 and second 86'399, which is 1969-12-31T23:59:59.
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  char* at = buffer.data();
  if (date.year >= 0 && date.year <= 9999) {
    at = put_digits(at, static_cast<std::uint64_t>(date.year), 4);
  } else {  // outside four digits: as printf writes it, sign and all
    // The terminating null that snprintf adds is overwritten by the dash that follows.
    at += std::snprintf(at, 24, "%04lld", static_cast<long long>(date.year));
  }
  *at++ = '-';
  at = put_digits(at, date.month, 2);
  *at++ = '-';
  at = put_digits(at, date.day, 2);
  *at++ = 'T';
  at = put_digits(at, static_cast<std::uint64_t>(second_of_day / 3600), 2);
  *at++ = ':';
  at = put_digits(at, static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
  *at++ = ':';
  at = put_digits(at, static_cast<std::uint64_t>(second_of_day % 60), 2);
  const std::uint32_t nanos = instant.nanos;
  if (nanos != 0) {
    *at++ = '.';
    // Dividing first drops only zeros: 250'000'000 is written as 250, and 1'500'000 as 001500,
    // where the padding keeps the place value.
    if (nanos % 1'000'000 == 0) {
      at = put_digits(at, nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0) {
      at = put_digits(at, nanos / 1'000, 6);
    } else {
      at = put_digits(at, nanos, 9);
    }
  }
  *at++ = 'Z';
  // The view points into the caller's buffer and has no terminating null, so it must not outlive
  // that buffer.
  return {buffer.data(), static_cast<std::size_t>(at - buffer.data())};
}

// The buffer is local, so the text is copied out before returning.
std::string format_rfc3339_utc(Instant instant) {
  Rfc3339Buffer buffer;
  return std::string(format_rfc3339_utc(instant, buffer));
}

}  // namespace rurored::localapi::types
