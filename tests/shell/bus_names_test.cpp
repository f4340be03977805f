/*
 * Builds the single-instance bus name from an application identifier and the object path from such
 * a name, and compares both with written-out texts. The path gets a leading slash, its dots become
 * slashes and its hyphens underscores.
 */
#include "shell/bus_names.hpp"

#include <gtest/gtest.h>

namespace rurored::shell {
namespace {

struct PathCase {
  std::string name;
  std::string bus_name;
  std::string want;
};

const PathCase kPathCases[] = {
    {.name = "ours",
     .bus_name = "io.vevodivo.rurored.SingleInstance",
     .want = "/io/vevodivo/rurored/SingleInstance"},
    // '-' is not allowed in an object path.
    {.name = "hyphen",
     .bus_name = "org.some-app.SingleInstance",
     .want = "/org/some_app/SingleInstance"},
    {.name = "several", .bus_name = "a-b-c.d", .want = "/a_b_c/d"},
};

class ObjectPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ObjectPath, FollowsTheName) {
  SCOPED_TRACE(GetParam().name);
  EXPECT_EQ(single_instance_object_path(GetParam().bus_name), GetParam().want);
}

// GoogleTest puts the row's name into the test's name, so names must stay unique and free of
// hyphens and spaces.
INSTANTIATE_TEST_SUITE_P(Table, ObjectPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& row) { return row.param.name; });

TEST(SingleInstanceName, FromTheIdentifier) {
  EXPECT_EQ(single_instance_name("io.vevodivo.rurored"), "io.vevodivo.rurored.SingleInstance");
}

}  // namespace
}  // namespace rurored::shell
