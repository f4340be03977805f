// UTF-8 as every layer reads it: well-formed or not, repaired with U+FFFD, trimmed of Unicode
// white space.
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rurored::utf8 {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  std::string lossy;  // the repaired text; equal to `bytes` exactly when they are well-formed
};

void PrintTo(const Case& row, std::ostream* os) {
  *os << row.name;
}

const Case kCases[] = {
    {.name = "ascii", .bytes = "hello", .lossy = "hello"},
    {.name = "two_three_four_bytes",
     .bytes = "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80",
     .lossy = "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80"},
    {.name = "stray_byte", .bytes = "a\xffz", .lossy = "a\xef\xbf\xbdz"},
    {.name = "overlong", .bytes = "\xc0\xaf", .lossy = "\xef\xbf\xbd\xef\xbf\xbd"},
    {.name = "surrogate", .bytes = "\xed\xa0\x80", .lossy = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {.name = "past_10ffff",
     .bytes = "\xf4\x90\x80\x80",
     .lossy = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    // The longest ill-formed prefix becomes one replacement.
    {.name = "cut_short", .bytes = "a\xe2\x82", .lossy = "a\xef\xbf\xbd"},
    {.name = "cut_by_ascii", .bytes = "\xf0\x9f\x98z", .lossy = "\xef\xbf\xbdz"},
    {.name = "empty", .bytes = "", .lossy = ""},
};

class Utf8 : public testing::TestWithParam<Case> {};

TEST_P(Utf8, ValidatesAndRepairs) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(is_valid(c.bytes), c.bytes == c.lossy);
  EXPECT_EQ(lossy(c.bytes), c.lossy);
  EXPECT_TRUE(is_valid(lossy(c.bytes)));
  EXPECT_EQ(lossy_c_text(c.bytes), c.lossy);  // no row holds a NUL
}

// A NUL is well-formed, and kept by `lossy`; where text ends at the first NUL it becomes U+FFFD,
// so that the rest still shows.
TEST(LossyCText, ShowsEachNulAsAReplacement) {
  using namespace std::string_literals;
  EXPECT_EQ(lossy("a\0b"s), "a\0b"s);
  EXPECT_EQ(lossy_c_text("a\0b\0"s),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
  EXPECT_EQ(lossy_c_text("\0\xff"s), "\xef\xbf\xbd\xef\xbf\xbd");
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim("\xe3\x80\x80 x y\xc2\x85\v"), "x y");
  EXPECT_EQ(trim("\xe2\x80\x8bx"), "\xe2\x80\x8bx");  // ZWSP is not space
  EXPECT_EQ(trim("\xc2\xa0Hidden=true\xe3\x80\x80"), "Hidden=true");
  EXPECT_EQ(trim(" \t\r\n"), "");
  EXPECT_EQ(trim(""), "");
}

TEST(Head, CutsAtACharacterEnd) {
  EXPECT_EQ(head("ab", 2), "ab");
  EXPECT_EQ(head("ab\xf0\x9f\x98\x80", 5), "ab");  // never inside a character
  EXPECT_EQ(head("a\xc3\xa9z", 2), "a");
  // Stray continuation bytes are each a part of their own: the head keeps them up to the limit
  // rather than walking back over the whole run.
  EXPECT_EQ(head("a" + std::string(10, '\x80'), 8), "a" + std::string(7, '\x80'));
  EXPECT_EQ(head(std::string(10, '\x80'), 8), std::string(8, '\x80'));
  EXPECT_EQ(shortened(std::string(10, '\x80'), 8), std::string(8, '\x80') + "\u2026");
}

}  // namespace
}  // namespace rurored::utf8
