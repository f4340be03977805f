// RFC 3339 instants: reading any offset into UTC, the peer record's timestamp rule, and writing
// UTC with the shortest exact fraction.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "localapi/types/decode.hpp"
#include "localapi/types/instant.hpp"

namespace rurored {
namespace {

using localapi::types::civil_from_days;
using localapi::types::CivilDate;
using localapi::types::days_from_civil;
using localapi::types::decode;
using localapi::types::format_rfc3339_utc;
using localapi::types::Instant;
using localapi::types::parse_rfc3339;
using localapi::types::Status;
using localapi::types::TimeFault;

// Year 0000 counts as a leap year here: kYear1 - kYear0 is 31,622,400 seconds, which is 366 days
// of 86,400.
constexpr std::int64_t kYear0 = -62167219200;           // 0000-01-01T00:00:00Z
constexpr std::int64_t kYear1 = -62135596800;           // 0001-01-01T00:00:00Z
// One second short of a whole number of days (2,932,897 * 86,400 = 253,402,300,800), so adding a
// single second already leaves the four-digit years.
constexpr std::int64_t kLastSecond9999 = 253402300799;  // 9999-12-31T23:59:59Z

// One row drives one test. A row with an instant must parse to exactly that value; a row without
// one must be refused with the given fault.
struct ParseCase {
  const char* name;
  std::string text;
  std::optional<Instant> instant;  // none when the text is refused
  // Read only for refused rows, so the rows that parse can leave it out.
  TimeFault fault = TimeFault::Invalid;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as ParseCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParseCase& row, std::ostream* os) {
  *os << row.name;
}

// The offset is subtracted from the local time: 00:30 at +01:00 is 23:30 UTC on the day before,
// 1893456000 - 1800 = 1893454200, while 12:00 at -05:30 becomes 17:30 UTC. Second 60 rolls into
// the next minute, so 1998-12-31T23:59:60Z equals 1999-01-01T00:00:00Z. The refused rows separate
// a field outside its general range (month 13, day 0: OutOfRange) from a day that its particular
// month lacks (April 31: Impossible).
const ParseCase kParse[] = {
    {"epoch", "1970-01-01T00:00:00Z", Instant{0, 0}},
    // A numeric offset is taken off to reach UTC, across a year boundary here.
    {"plus_one_hour", "2030-01-01T00:30:00+01:00", Instant{1893454200, 0}},
    {"minus_offset_with_nanos", "2024-02-29T12:00:00.123456789-05:30",
     Instant{1709227800, 123456789}},
    {"negative_zero_offset", "1970-01-01T00:00:01-00:00", Instant{1, 0}},
    // RFC 3339 allows the lower-case letters.
    {"lower_case_letters", "1970-01-01t00:00:01z", Instant{1, 0}},
    {"short_fraction", "1970-01-01T00:00:01.5Z", Instant{1, 500'000'000}},
    // Digits past nanoseconds are cut, not rounded.
    {"long_fraction", "1970-01-01T00:00:01.1234567899Z", Instant{1, 123456789}},
    {"year_one", "0001-01-01T00:00:00Z", Instant{kYear1, 0}},
    {"year_9999", "9999-12-31T23:59:59.999999999Z", Instant{kLastSecond9999, 999'999'999}},
    {"leap_second", "1998-12-31T23:59:60Z", Instant{915148800, 0}},
    {"year_zero", "0000-01-01T00:00:00Z", Instant{kYear0, 0}},
    {"offset_into_year_zero", "0001-01-01T00:59:00+01:00", Instant{kYear1 - 60, 0}},
    // Whatever leaves the years 0000 to 9999 in UTC could not be written back.
    {"offset_before_year_zero", "0000-01-01T00:00:00+00:01", std::nullopt, TimeFault::OutOfRange},
    {"offset_past_9999", "9999-12-31T23:59:59-00:01", std::nullopt, TimeFault::OutOfRange},
    {"leap_second_past_9999", "9999-12-31T23:59:60Z", std::nullopt, TimeFault::OutOfRange},
    {"empty", "", std::nullopt, TimeFault::TooShort},
    {"date_only", "2024-01-01", std::nullopt, TimeFault::TooShort},
    {"no_offset", "2024-01-01T00:00:00", std::nullopt, TimeFault::TooShort},
    {"space_separator", "2024-01-01 00:00:00Z", std::nullopt, TimeFault::Invalid},
    {"two_digit_year", "24-01-01T00:00:00Z", std::nullopt, TimeFault::Invalid},
    {"empty_fraction", "2024-01-01T00:00:00.Z", std::nullopt, TimeFault::Invalid},
    {"offset_without_colon", "2024-01-01T00:00:00+0100", std::nullopt, TimeFault::Invalid},
    {"after_offset", "2024-01-01T00:00:00Zx", std::nullopt, TimeFault::TooLong},
    {"month_13", "2024-13-01T00:00:00Z", std::nullopt, TimeFault::OutOfRange},
    {"hour_24", "2024-01-01T24:00:00Z", std::nullopt, TimeFault::OutOfRange},
    {"offset_24", "2024-01-01T00:00:00+24:00", std::nullopt, TimeFault::OutOfRange},
    {"day_zero", "2024-01-00T00:00:00Z", std::nullopt, TimeFault::OutOfRange},
    {"february_29_2023", "2023-02-29T00:00:00Z", std::nullopt, TimeFault::Impossible},
    {"april_31", "2024-04-31T00:00:00Z", std::nullopt, TimeFault::Impossible},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsIntoUtc) {
  const ParseCase& c = GetParam();
  SCOPED_TRACE(c.text);
  const auto got = parse_rfc3339(c.text);
  if (c.instant) {
    // ASSERT rather than EXPECT, because the next line dereferences the result. The streamed
    // operand is evaluated only on failure, so error() is not called on a result that holds a
    // value.
    ASSERT_TRUE(got) << message(got.error());
    EXPECT_EQ(*got, *c.instant);
  } else {
    ASSERT_FALSE(got);
    // Comparing the message texts makes a mismatch print words instead of an enum value.
    EXPECT_EQ(message(got.error()), message(c.fault));
  }
}

// The row name becomes the last part of the test name, so names must be unique within the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Instant, ParseTest, ::testing::ValuesIn(kParse),
                         [](const auto& row) { return std::string(row.param.name); });

// Every instant read is written in a form that reads back to it, at the edges of the range too.
TEST(Instant, EveryInstantReadWritesBackToItself) {
  // The offsets here move the time while staying inside the writable years: 00:59:59.5 at +00:59
  // is 00:00:59.5 UTC, still in year 0000, and 00:00 at -23:59 on the last day of 9999 is 23:59
  // UTC that same day. The second-60 rows check that the carry keeps its fraction:
  // 23:59:60.000000001 on the last day of 1969 is second 0, nanosecond 1.
  const std::string texts[] = {
      "0000-01-01T00:00:00Z",           "0000-01-01T00:59:59.5+00:59", "0000-03-01T00:00:00-23:59",
      "9999-12-31T23:59:59.999999999Z", "9999-12-31T00:00:00-23:59",   "9999-12-31T23:59:59+23:59",
      "1969-12-31T23:59:60.000000001Z", "2024-02-29T23:59:60-12:00",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto instant = parse_rfc3339(text);
    ASSERT_TRUE(instant) << message(instant.error());
    // The instants are compared, not the texts, since writing drops the original offset and turns
    // second 60 into the following minute.
    const auto back = parse_rfc3339(format_rfc3339_utc(*instant));
    ASSERT_TRUE(back) << format_rfc3339_utc(*instant);
    EXPECT_EQ(*back, *instant);
  }
}

struct FormatCase {
  const char* name;
  Instant instant;
  std::string text;
};

void PrintTo(const FormatCase& row, std::ostream* os) {
  *os << row.name;
}

// The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: 120,000,000 ns fits in
// milliseconds and gives .120, while 123,400,000 ns needs microseconds and gives .123400, keeping
// its trailing zeros. Second -1 must land on the previous day, so the split into day and time of
// day has to round down rather than towards zero.
const FormatCase kFormat[] = {
    {"epoch", {0, 0}, "1970-01-01T00:00:00Z"},
    // A whole second has no fraction and no point.
    {"whole_second", {1740830400, 0}, "2025-03-01T12:00:00Z"},
    {"half_second", {1740830400, 500'000'000}, "2025-03-01T12:00:00.500Z"},
    {"250_micros", {1740830400, 250'000}, "2025-03-01T12:00:00.000250Z"},
    {"one_nano", {1740830400, 1}, "2025-03-01T12:00:00.000000001Z"},
    {"millis_exact", {1740830400, 120'000'000}, "2025-03-01T12:00:00.120Z"},
    {"micros_exact", {1740830400, 123'400'000}, "2025-03-01T12:00:00.123400Z"},
    {"before_epoch", {-1, 0}, "1969-12-31T23:59:59Z"},
    {"year_one", {kYear1, 0}, "0001-01-01T00:00:00Z"},
    {"year_9999", {kLastSecond9999, 999'999'999}, "9999-12-31T23:59:59.999999999Z"},
    {"leap_day", {951782400, 0}, "2000-02-29T00:00:00Z"},
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesUtcWithShortestExactFraction) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(format_rfc3339_utc(c.instant), c.text);
  // Reads the expected text rather than the writer's output, so the reader is checked against the
  // table even when the writer's check above has failed.
  const auto back = parse_rfc3339(c.text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c.instant);
}

INSTANTIATE_TEST_SUITE_P(Instant, FormatTest, ::testing::ValuesIn(kFormat),
                         [](const auto& row) { return std::string(row.param.name); });

// The 400 years from 1900 to 2300 cover a full Gregorian cycle of 146,097 days, with 2000 as a
// leap year and 1900, 2100 and 2200 as common ones.
TEST(CivilDays, RoundTripsAcrossFourCenturies) {
  // These fixed points are checked at compile time, so both functions must stay constexpr. They
  // also anchor the loop below, which would still pass if the two functions were shifted by the
  // same number of days. 11017 is 10957 days to 2000-01-01 plus 31 + 29.
  static_assert(days_from_civil(1970, 1, 1) == 0);
  static_assert(days_from_civil(2000, 3, 1) == 11017);
  static_assert(civil_from_days(-1) == CivilDate{1969, 12, 31});
  for (std::int64_t day = days_from_civil(1900, 1, 1); day < days_from_civil(2300, 1, 1); ++day) {
    const CivilDate date = civil_from_days(day);
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), day);
  }
}

// An empty error marks a row that must decode, and then an empty instant means that the field is
// absent, not that the decode failed.
struct TimestampCase {
  const char* name;
  // Pasted into the document unchanged, so a string value has to bring its own quotes.
  std::string json;                // the value under KeyExpiry
  std::optional<Instant> instant;  // the field when the decode succeeds
  std::string error;               // the whole error text when it fails
};

void PrintTo(const TimestampCase& row, std::ostream* os) {
  *os << row.name;
}

// The prefix {"Self":{"KeyExpiry": is 21 bytes.
const TimestampCase kTimestamps[] = {
    // Nothing up to and including the epoch's own second is a real instant.
    {"year_one", R"("0001-01-01T00:00:00Z")", std::nullopt, ""},
    {"epoch", R"("1970-01-01T00:00:00Z")", std::nullopt, ""},
    {"epoch_fraction", R"("1970-01-01T00:00:00.999Z")", std::nullopt, ""},
    {"epoch_with_offset", R"("1970-01-01T01:00:00+01:00")", std::nullopt, ""},
    {"before_epoch_fraction", R"("1969-12-31T23:59:59.5Z")", std::nullopt, ""},
    {"first_second", R"("1970-01-01T00:00:01Z")", Instant{1, 0}, ""},
    {"offset_to_utc", R"("2030-01-01T00:30:00+01:00")", Instant{1893454200, 0}, ""},
    {"fraction_kept", R"("2030-01-01T00:00:00.25Z")", Instant{1893456000, 250'000'000}, ""},
    {"null", "null", std::nullopt, ""},
    // A string the time reader refuses carries the time reader's message.
    {"empty_text", R"("")", std::nullopt, "premature end of input at line 1 column 23"},
    {"month_13", R"("2024-13-01T00:00:00Z")", std::nullopt,
     "input is out of range at line 1 column 43"},
    {"number", "5", std::nullopt,
     "invalid type: integer `5`, expected an RFC 3339 formatted date and time string at line 1 "
     "column 22"},
    {"true", "true", std::nullopt,
     "invalid type: boolean `true`, expected an RFC 3339 formatted date and time string at line 1 "
     "column 25"},
    {"object", "{}", std::nullopt,
     "invalid type: map, expected an RFC 3339 formatted date and time string at line 1 column 22"},
};

class TimestampTest : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampTest, FollowsTheTimestampRule) {
  const TimestampCase& c = GetParam();
  SCOPED_TRACE(c.json);
  // Expected columns are the 21-byte prefix plus the bytes read from the value: the quoted
  // month-13 text is 22 bytes long, so its error is at column 43, the closing quote. For an object
  // the error comes at its opening brace, column 22.
  const auto status = decode<Status>(R"({"Self":{"KeyExpiry":)" + c.json + "}}");
  if (c.error.empty()) {
    ASSERT_TRUE(status) << status.error().text();
    // Both sides are optionals, so a row without an instant also requires the field to be empty.
    EXPECT_EQ(status->self->key_expiry, c.instant);
  } else {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Instant, TimestampTest, ::testing::ValuesIn(kTimestamps),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Timestamp, LastSeenFollowsTheSameRuleInTheArrayForm) {
  // In the array form position decides the field: the two timestamps are the twelfth and
  // thirteenth elements. The year-one text leaves key_expiry empty, and 10:00 at +02:00 is read as
  // 08:00 UTC.
  const auto status =
      decode<Status>(R"({"Peer":{"p":["","","","",0,null,false,false,false,false,false,)"
                     R"("0001-01-01T00:00:00Z","2024-05-01T10:00:00+02:00"]}})");
  ASSERT_TRUE(status) << status.error().text();
  const auto& peer = status->peer.at(0);
  EXPECT_FALSE(peer.key_expiry);
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(peer.last_seen, (Instant{1714550400, 0}));
}

}  // namespace
}  // namespace rurored
