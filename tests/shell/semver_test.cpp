// Semantic versions: parsed whole or refused.
#include "shell/semver.hpp"

#include <gtest/gtest.h>

namespace {

using rurored::shell::SemVer;

// An empty `want` means the text must be refused.
struct Case {
  const char* name;
  std::string_view text;
  std::optional<SemVer> want;
};

// Fields a row does not name keep their defaults and are compared too: in build_with_dash the dash
// comes after the plus, so it belongs to the build and the pre-release stays empty. The large and
// overflow rows sit on either side of the 64-bit limit, 18446744073709551615 being the last value
// that fits.
const Case kCases[] = {
    {.name = "plain", .text = "0.1.6", .want = SemVer{.major = 0, .minor = 1, .patch = 6}},
    {.name = "pre_release_and_build",
     .text = "1.2.3-rc.1+build.5",
     .want = SemVer{.major = 1, .minor = 2, .patch = 3, .pre_release = "rc.1", .build = "build.5"}},
    {.name = "build_with_dash",
     .text = "1.0.0+a-b",
     .want = SemVer{.major = 1, .minor = 0, .patch = 0, .build = "a-b"}},
    {.name = "large",
     .text = "18446744073709551615.0.0",
     .want = SemVer{.major = 18446744073709551615u}},
    {.name = "two_parts", .text = "0.1", .want = std::nullopt},
    {.name = "four_parts", .text = "0.1.6.1", .want = std::nullopt},
    {.name = "leading_zero", .text = "0.01.6", .want = std::nullopt},
    {.name = "empty_part", .text = "0..6", .want = std::nullopt},
    {.name = "sign", .text = "+0.1.6", .want = std::nullopt},
    {.name = "empty_pre_release", .text = "0.1.6-", .want = std::nullopt},
    {.name = "empty_identifier", .text = "0.1.6-a..b", .want = std::nullopt},
    {.name = "overflow", .text = "18446744073709551616.0.0", .want = std::nullopt},
    {.name = "space", .text = "0.1.6 ", .want = std::nullopt},
};

class SemVerTest : public ::testing::TestWithParam<Case> {};

TEST_P(SemVerTest, Parses) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.text);
  const auto parsed = rurored::shell::parse_semver(c.text);
  // Fatal on a mismatch, since the lines below read both values.
  ASSERT_EQ(parsed.has_value(), c.want.has_value());
  if (parsed) {
    EXPECT_EQ(*parsed, *c.want);
    // An accepted version must also print back as exactly the text it came from.
    EXPECT_EQ(parsed->to_string(), c.text);
  } else {
    // The error quotes the input unchanged, down to the trailing space of the last row.
    EXPECT_EQ(parsed.error(), "invalid version: \"" + std::string(c.text) + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, SemVerTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
