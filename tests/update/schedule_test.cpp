#include <gtest/gtest.h>

#include "tests/update/update_fixture.hpp"

namespace rurored::update_testing {
namespace {

using std::chrono::seconds;

// First check 120 s after the start, then 6 hours after the end of each check.
TEST_F(UpdateFixture, ChecksOnScheduleCountedFromTheEndOfEachCheck) {
  facility->check_takes = seconds(10);
  update::start_schedule(*updates, context.get_executor());

  clock.advance_to(seconds(119));
  EXPECT_EQ(facility->checks_run, 0);
  clock.advance_to(seconds(120));
  EXPECT_EQ(facility->checks_run, 1);
  // That check ends at 130 s; the next starts 21600 s later.
  clock.advance_to(seconds(130 + 21600 - 1));
  EXPECT_EQ(facility->checks_run, 1);
  clock.advance_to(seconds(130 + 21600));
  EXPECT_EQ(facility->checks_run, 2);
  clock.advance_to(seconds(2 * (10 + 21600) + 120));
  EXPECT_EQ(facility->checks_run, 3);
  EXPECT_TRUE(desktop.lines.empty());
}

// A failed scheduled check writes one line and the schedule goes on.
TEST_F(UpdateFixture, ScheduledFailureWritesOneLineAndGoesOn) {
  facility->checks = {std::unexpected("the update server answered HTTP 500"), std::nullopt};
  update::start_schedule(*updates, context.get_executor());

  clock.advance_to(seconds(120));
  EXPECT_EQ(desktop.lines,
            std::vector<std::string>{"update check: the update server answered HTTP 500"});
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(shell.trays.empty());
  clock.advance_to(seconds(120 + 21600));
  EXPECT_EQ(facility->checks_run, 2);
  EXPECT_EQ(desktop.lines.size(), 1u);
}

// A check that throws is a failed check like any other: one line, and the schedule goes on.
TEST_F(UpdateFixture, ScheduledCheckThatThrowsWritesOneLineAndGoesOn) {
  facility->check_throws = true;
  update::start_schedule(*updates, context.get_executor());

  clock.advance_to(seconds(120));
  EXPECT_EQ(desktop.lines, std::vector<std::string>{"update check: facility failed"});
  facility->check_throws = false;
  facility->checks = {"0.2.0"};
  clock.advance_to(seconds(120 + 21600));
  EXPECT_EQ(facility->checks_run, 2);
  EXPECT_EQ(updates->available(), "0.2.0");
  EXPECT_EQ(desktop.lines.size(), 1u);
}

// The same version found again is not announced by the schedule; another one is.
TEST_F(UpdateFixture, ScheduleAnnouncesEachVersionOnce) {
  facility->checks = {"0.2.0", "0.2.0", "0.3.0"};
  update::start_schedule(*updates, context.get_executor());
  clock.advance_to(seconds(120 + 2 * 21600));
  EXPECT_EQ(facility->checks_run, 3);
  EXPECT_EQ(notices(), (std::vector{available_notice("0.2.0"), available_notice("0.3.0")}));
  EXPECT_EQ(updates->available(), "0.3.0");
  EXPECT_EQ(shell.trays.size(), 3u);
}

}  // namespace
}  // namespace rurored::update_testing
