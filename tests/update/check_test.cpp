#include <gtest/gtest.h>

#include "tests/update/update_fixture.hpp"

namespace rurored::update_testing {
namespace {

using Notice = testing::RecordingShell::Notice;

TEST_F(UpdateFixture, InteractiveCheckAlwaysAnnounces) {
  facility->checks = {"0.2.0", "0.2.0"};
  ASSERT_TRUE(check(false));
  ASSERT_TRUE(check(true));
  EXPECT_EQ(notices(), (std::vector{available_notice("0.2.0"), available_notice("0.2.0")}));
  EXPECT_EQ(updates->available(), "0.2.0");
  EXPECT_EQ(shell.trays.size(), 2u);
}

// Finding nothing clears the offer but not the memory of what was announced.
TEST_F(UpdateFixture, NothingFoundClearsTheOfferNotTheAnnouncement) {
  facility->checks = {"0.2.0", std::nullopt, "0.2.0"};
  ASSERT_TRUE(check(false));
  ASSERT_TRUE(check(false));
  EXPECT_EQ(updates->available(), std::nullopt);
  EXPECT_EQ(shell.trays.size(), 2u);
  ASSERT_TRUE(check(false));
  EXPECT_EQ(updates->available(), "0.2.0");
  EXPECT_EQ(notices(), std::vector{available_notice("0.2.0")});
}

TEST_F(UpdateFixture, InteractiveNothingFoundSaysUpToDate) {
  ASSERT_TRUE(check(true));
  EXPECT_EQ(notices(), (std::vector<Notice>{{"Vevodivo Rurored is up to date", ""}}));
  EXPECT_EQ(shell.trays.size(), 1u);
}

// A failed check changes nothing; only an interactive one tells the user.
TEST_F(UpdateFixture, FailedCheckChangesNothing) {
  facility->checks = {"0.2.0", std::unexpected("no route to <host>"),
                      std::unexpected("no route to <host>")};
  ASSERT_TRUE(check(false));
  auto scheduled = check(false);
  ASSERT_FALSE(scheduled);
  EXPECT_EQ(scheduled.error(), "no route to <host>");
  auto interactive = check(true);
  ASSERT_FALSE(interactive);
  EXPECT_EQ(updates->available(), "0.2.0");
  EXPECT_EQ(shell.trays.size(), 1u);
  // The body is notification markup, escaped on the way.
  EXPECT_EQ(notices(),
            (std::vector<Notice>{available_notice("0.2.0"),
                                 {"Could not check for updates", "no route to &lt;host&gt;"}}));
}

}  // namespace
}  // namespace rurored::update_testing
