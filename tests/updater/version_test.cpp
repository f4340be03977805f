/*
 * Checks parse_version and compare against two tables. One pairs versions with the order they must
 * have and runs as a parameterized test per row. The other lists texts the parser must refuse. A
 * row is parsed first and then compared both ways round, so each pair is written down only once.
 */
#include <gtest/gtest.h>

#include "tests/updater/test_names.hpp"
#include "updater/version.hpp"

namespace rurored::updater {
namespace {

struct OrderCase {
  const char* name;
  const char* a;
  const char* b;
  std::strong_ordering want;
};

// GoogleTest finds this overload by argument lookup and shows the row's name on a failure, where
// it would otherwise dump the struct's bytes.
void PrintTo(const OrderCase& row, std::ostream* os) {
  *os << row.name;
}

const OrderCase kOrder[] = {
    {.name = "equal", .a = "0.1.6", .b = "0.1.6", .want = std::strong_ordering::equal},
    {.name = "patch", .a = "0.1.7", .b = "0.1.6", .want = std::strong_ordering::greater},
    {.name = "minor beats patch",
     .a = "0.2.0",
     .b = "0.1.99",
     .want = std::strong_ordering::greater},
    {.name = "numbers not text",
     .a = "0.10.0",
     .b = "0.9.0",
     .want = std::strong_ordering::greater},
    {.name = "major", .a = "1.0.0", .b = "0.99.99", .want = std::strong_ordering::greater},
    // A pre-release ranks below its release but above the release before.
    {.name = "pre below release",
     .a = "1.0.0-rc.1",
     .b = "1.0.0",
     .want = std::strong_ordering::less},
    {.name = "pre above older",
     .a = "1.0.0-alpha",
     .b = "0.9.9",
     .want = std::strong_ordering::greater},
    {.name = "numeric pre ids",
     .a = "1.0.0-beta.11",
     .b = "1.0.0-beta.2",
     .want = std::strong_ordering::greater},
    {.name = "numeric below alpha",
     .a = "1.0.0-1",
     .b = "1.0.0-alpha",
     .want = std::strong_ordering::less},
    {.name = "more ids larger",
     .a = "1.0.0-alpha.1",
     .b = "1.0.0-alpha",
     .want = std::strong_ordering::greater},
    {.name = "ids as ASCII",
     .a = "1.0.0-beta",
     .b = "1.0.0-alpha.beta",
     .want = std::strong_ordering::greater},
    {.name = "build ignored",
     .a = "1.0.0+exp.sha.5114f85",
     .b = "1.0.0",
     .want = std::strong_ordering::equal},
    {.name = "leading v", .a = "v0.1.7", .b = "0.1.6", .want = std::strong_ordering::greater},
};

class VersionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, Compares) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  auto a = parse_version(c.a);
  auto b = parse_version(c.b);
  // A fatal assertion: it ends the test here with the parser's error text, since `*a` and `*b`
  // below may only be read when both hold a version.
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(compare(*a, *b), c.want);
  // `c.want <=> 0` gives `c.want` back and `0 <=> ...` turns it round, so greater becomes less and
  // equal stays equal. Swapping the operands must mirror the result.
  EXPECT_EQ(compare(*b, *a), 0 <=> (c.want <=> 0));
}

// RowName turns spaces into underscores, and GoogleTest needs distinct names within a suite, so
// two rows must still differ after that.
INSTANTIATE_TEST_SUITE_P(Table, VersionOrder, testing::ValuesIn(kOrder),
                         updater_testing::RowName());

TEST(VersionParse, RefusesMalformed) {
  // Covers too few or too many parts, leading zeros in the core and in a numeric pre-release id,
  // empty ids, a non-ASCII letter, a trailing space and a number too large for 64 bits.
  const char* bad[] = {
      "",        "1",      "1.2",      "1.2.3.4",    "01.2.3",
      "1.02.3",  "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
      "1.2.3-é", "a.b.c",  "-1.2.3",   "1.2.3 ",     "99999999999999999999.0.0",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_version(text));
  }
}

}  // namespace
}  // namespace rurored::updater
