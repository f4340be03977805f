// Semantic versions: read whole or refused, written back, and ordered by precedence.
#include "base/semver.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace rurored::semver {
namespace {

// One text for `parse`. A row with `want` set must be accepted, and one with `std::nullopt` must
// be refused. `text` also serves as the expected output of `to_string` or as the quoted part of
// the expected error.
struct ParseCase {
  const char* name;
  std::string_view text;
  // The pre-release is compared as separate identifiers and the build as one string:
  // "1.2.3-rc.1+build.5" gives {"rc", "1"} and "build.5".
  std::optional<Version> want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type.
void PrintTo(const ParseCase& row, std::ostream* os) {
  *os << row.name;
}

// Each `name` becomes part of a test's name, so it must be unique here and hold only letters,
// digits and underscores. The rows "large" and "overflow" sit on either side of the 64-bit limit:
// 18446744073709551615 is 2^64 - 1 and is read, one more is refused.
const ParseCase kParses[] = {
    {.name = "plain", .text = "0.1.6", .want = Version{.major = 0, .minor = 1, .patch = 6}},
    {.name = "pre_release_and_build",
     .text = "1.2.3-rc.1+build.5",
     .want =
         Version{
             .major = 1, .minor = 2, .patch = 3, .pre_release = {"rc", "1"}, .build = "build.5"}},
    {.name = "build_with_dash",
     .text = "1.0.0+a-b",
     .want = Version{.major = 1, .minor = 0, .patch = 0, .build = "a-b"}},
    {.name = "large",
     .text = "18446744073709551615.0.0",
     .want = Version{.major = 18446744073709551615u}},
    {.name = "empty", .text = "", .want = std::nullopt},
    {.name = "one_part", .text = "1", .want = std::nullopt},
    {.name = "two_parts", .text = "0.1", .want = std::nullopt},
    {.name = "four_parts", .text = "0.1.6.1", .want = std::nullopt},
    {.name = "leading_zero", .text = "0.01.6", .want = std::nullopt},
    {.name = "leading_zero_major", .text = "01.2.3", .want = std::nullopt},
    {.name = "empty_part", .text = "0..6", .want = std::nullopt},
    {.name = "sign", .text = "+0.1.6", .want = std::nullopt},
    {.name = "minus", .text = "-1.2.3", .want = std::nullopt},
    {.name = "letters", .text = "a.b.c", .want = std::nullopt},
    // A tag is read where a manifest is read, not here.
    {.name = "leading_v", .text = "v0.1.6", .want = std::nullopt},
    {.name = "empty_pre_release", .text = "0.1.6-", .want = std::nullopt},
    {.name = "empty_build", .text = "1.2.3+", .want = std::nullopt},
    {.name = "numeric_pre_release_leading_zero", .text = "1.2.3-01", .want = std::nullopt},
    {.name = "empty_identifier", .text = "0.1.6-a..b", .want = std::nullopt},
    {.name = "non_ascii_identifier", .text = "1.2.3-\xC3\xA9", .want = std::nullopt},
    {.name = "overflow", .text = "18446744073709551616.0.0", .want = std::nullopt},
    {.name = "overflow_wide", .text = "99999999999999999999.0.0", .want = std::nullopt},
    {.name = "space", .text = "0.1.6 ", .want = std::nullopt},
};

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsWholeOrRefuses) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const auto parsed = parse(c.text);
  // Fatal on a mismatch, since the lines below read `*c.want` whenever `parsed` holds a value.
  ASSERT_EQ(parsed.has_value(), c.want.has_value());
  if (parsed) {
    EXPECT_EQ(*parsed, *c.want);
    // Writing back must give the same bytes, so an accepted row has to be spelled exactly as
    // `to_string` writes it.
    EXPECT_EQ(parsed->to_string(), c.text);
  } else {
    // The whole text is expected in the message, which holds only for rows of at most 64 bytes.
    EXPECT_EQ(parsed.error(), "invalid version: \"" + std::string(c.text) + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Parse, testing::ValuesIn(kParses),
                         [](const auto& row) { return std::string(row.param.name); });

// A long text is named by its start only.
TEST(ParseError, NamesTheFirst64Bytes) {
  // Refused for having one part only, and far longer than the limit, so the message must hold 64
  // nines and still end with the closing quote.
  const std::string text(1000, '9');
  const auto parsed = parse(text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "invalid version: \"" + text.substr(0, 64) + "\"");
}

// `want` is how `a` stands to `b`; the reverse is derived in the test, so a pair needs one row
// only.
struct OrderCase {
  const char* name;
  const char* a;
  const char* b;
  std::strong_ordering want;
};

void PrintTo(const OrderCase& row, std::ostream* os) {
  *os << row.name;
}

// Both texts of a row must parse, or the test stops before comparing.
const OrderCase kOrder[] = {
    {.name = "equal", .a = "0.1.6", .b = "0.1.6", .want = std::strong_ordering::equal},
    {.name = "patch", .a = "0.1.7", .b = "0.1.6", .want = std::strong_ordering::greater},
    {.name = "minor_beats_patch",
     .a = "0.2.0",
     .b = "0.1.99",
     .want = std::strong_ordering::greater},
    {.name = "numbers_not_text",
     .a = "0.10.0",
     .b = "0.9.0",
     .want = std::strong_ordering::greater},
    {.name = "major", .a = "1.0.0", .b = "0.99.99", .want = std::strong_ordering::greater},
    // A pre-release ranks below its release but above the release before.
    {.name = "pre_below_release",
     .a = "1.0.0-rc.1",
     .b = "1.0.0",
     .want = std::strong_ordering::less},
    {.name = "pre_above_older",
     .a = "1.0.0-alpha",
     .b = "0.9.9",
     .want = std::strong_ordering::greater},
    {.name = "numeric_pre_ids",
     .a = "1.0.0-beta.11",
     .b = "1.0.0-beta.2",
     .want = std::strong_ordering::greater},
    {.name = "numeric_below_alpha",
     .a = "1.0.0-1",
     .b = "1.0.0-alpha",
     .want = std::strong_ordering::less},
    {.name = "more_ids_larger",
     .a = "1.0.0-alpha.1",
     .b = "1.0.0-alpha",
     .want = std::strong_ordering::greater},
    {.name = "ids_as_ascii",
     .a = "1.0.0-beta",
     .b = "1.0.0-alpha.beta",
     .want = std::strong_ordering::greater},
    {.name = "build_ignored",
     .a = "1.0.0+exp.sha.5114f85",
     .b = "1.0.0",
     .want = std::strong_ordering::equal},
};

class Order : public testing::TestWithParam<OrderCase> {};

TEST_P(Order, Compares) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  auto a = parse(c.a);
  auto b = parse(c.b);
  // The streamed `error()` is evaluated only when the assertion fails, so it is not called on a
  // result that holds a version.
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(compare(*a, *b), c.want);
  // Comparing the literal 0 with an ordering turns it round: `less` becomes `greater` and `equal`
  // stays. For "1.0.0-rc.1" against "1.0.0" the swapped call must therefore give `greater`.
  EXPECT_EQ(compare(*b, *a), 0 <=> (c.want <=> 0));
}

INSTANTIATE_TEST_SUITE_P(Table, Order, testing::ValuesIn(kOrder),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored::semver
