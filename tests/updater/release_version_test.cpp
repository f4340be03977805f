#include <gtest/gtest.h>

#include "tests/updater/test_names.hpp"
#include "updater/release_version.hpp"

namespace rurored::updater {
namespace {

struct SameCase {
  const char* name;
  const char* a;
  const char* b;
  bool want;
};

void PrintTo(const SameCase& row, std::ostream* os) {
  *os << row.name;
}

const SameCase kSame[] = {
    {.name = "equal texts", .a = "0.2.0", .b = "0.2.0", .want = true},
    // A manifest's tag names the version its signature names without the "v".
    {.name = "tag and plain", .a = "v0.2.0", .b = "0.2.0", .want = true},
    {.name = "plain and tag", .a = "0.2.0", .b = "v0.2.0", .want = true},
    {.name = "other patch", .a = "v0.2.1", .b = "0.2.0", .want = false},
    {.name = "pre-release of it", .a = "0.2.0-rc.1", .b = "0.2.0", .want = false},
    // Build metadata does not order versions, but two builds are still two files.
    {.name = "other build", .a = "0.2.0+a", .b = "0.2.0+b", .want = false},
    {.name = "texts that are no versions", .a = "nightly", .b = "nightly", .want = true},
    {.name = "text and version", .a = "nightly", .b = "0.2.0", .want = false},
    // Only a leading "v" is a tag: a "V" or a second "v" is not read as one.
    {.name = "capital V", .a = "V0.2.0", .b = "0.2.0", .want = false},
    {.name = "two vs", .a = "vv0.2.0", .b = "0.2.0", .want = false},
};

class SameRelease : public testing::TestWithParam<SameCase> {};

TEST_P(SameRelease, ComparesAsVersionsWhenBothRead) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(same_release(c.a, c.b), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, SameRelease, testing::ValuesIn(kSame), updater_testing::RowName());

}  // namespace
}  // namespace rurored::updater
