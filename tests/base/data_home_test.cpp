// The user's data directory from XDG_DATA_HOME and HOME.
#include "base/data_home.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rurored {
namespace {

struct DataHomeCase {
  const char* name;
  const char* xdg_data_home;  // null: unset
  const char* home;           // null: unset
  const char* want;           // null: none
};

void PrintTo(const DataHomeCase& row, std::ostream* os) {
  *os << row.name;
}

const DataHomeCase kCases[] = {
    {.name = "xdg_data_home", .xdg_data_home = "/x", .home = "/h", .want = "/x"},
    {.name = "home", .xdg_data_home = nullptr, .home = "/h", .want = "/h/.local/share"},
    {.name = "empty_xdg", .xdg_data_home = "", .home = "/h", .want = "/h/.local/share"},
    // Relative values name no directory: skipped, never joined to the working directory.
    {.name = "relative_xdg", .xdg_data_home = "x", .home = "/h", .want = "/h/.local/share"},
    {.name = "relative_home", .xdg_data_home = nullptr, .home = "h", .want = nullptr},
    {.name = "neither", .xdg_data_home = nullptr, .home = nullptr, .want = nullptr},
};

class DataHome : public ::testing::TestWithParam<DataHomeCase> {};

TEST_P(DataHome, FollowsTheXdgRule) {
  const DataHomeCase& c = GetParam();
  const auto found = user_data_home(c.xdg_data_home, c.home);
  ASSERT_EQ(found.has_value(), c.want != nullptr);
  if (c.want != nullptr) {
    EXPECT_EQ(found->string(), c.want);
  }
}

INSTANTIATE_TEST_SUITE_P(Environment, DataHome, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
