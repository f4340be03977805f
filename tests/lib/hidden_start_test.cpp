#include "app/lib/hidden_start.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rurored::app {
namespace {

struct HiddenCase {
  std::string name;
  std::vector<std::string> args;
  bool want = false;
};

const HiddenCase kHiddenCases[] = {
    {.name = "none", .args = {}, .want = false},
    {.name = "alone", .args = {"--hidden"}, .want = true},
    // Anywhere among the arguments.
    {.name = "among_others", .args = {"--verbose", "--hidden", "x"}, .want = true},
    // Whole and case-sensitive: these do not count.
    {.name = "prefix_only", .args = {"--hiddenx"}, .want = false},
    {.name = "with_value", .args = {"--hidden=1"}, .want = false},
    {.name = "other_case", .args = {"--Hidden"}, .want = false},
    {.name = "single_dash", .args = {"-hidden"}, .want = false},
    {.name = "trailing_space", .args = {"--hidden "}, .want = false},
    // An argument that is not valid UTF-8 never equals the flag and stops nothing.
    {.name = "invalid_utf8", .args = {"--hidden\xff"}, .want = false},
};

class HiddenStart : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenStart, MatchesTheWholeFlag) {
  SCOPED_TRACE(GetParam().name);
  EXPECT_EQ(is_hidden_start(GetParam().args), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, HiddenStart, ::testing::ValuesIn(kHiddenCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace rurored::app
