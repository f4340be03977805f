/*
 * Runs update::install against a scripted facility and checks the restart, the notices and the
 * offer that each outcome leaves. Results queue up in facility->installs; spawn starts the task
 * and returns a handle that reads true once it has ended. Time moves only through clock.advance,
 * so an install given a duration stays pending until the test moves the clock.
 */
#include <gtest/gtest.h>

#include "tests/update/update_fixture.hpp"

namespace rurored::update_testing {
namespace {

using Notice = testing::RecordingShell::Notice;
using std::chrono::seconds;

TEST_F(UpdateFixture, InstalledRestartsIntoTheNewProgram) {
  facility->installs = {std::filesystem::path("/opt/Rurored.AppImage")};
  EXPECT_TRUE(*spawn(update::install(*updates)));
  EXPECT_EQ(desktop.restarts, std::vector<std::filesystem::path>{"/opt/Rurored.AppImage"});
  EXPECT_TRUE(notices().empty());
}

// A second request while one install runs does nothing at all.
TEST_F(UpdateFixture, SecondInstallIsIgnoredWhileOneRuns) {
  facility->install_takes = seconds(30);
  // One result for the first request and one for the third; the ignored second request uses up
  // neither.
  facility->installs = {std::unexpected("stalled"), std::filesystem::path("/opt/R.AppImage")};
  auto first = spawn(update::install(*updates));
  auto second = spawn(update::install(*updates));
  // Ended at once, while the first still waits out its 30 seconds.
  EXPECT_TRUE(*second);
  EXPECT_FALSE(*first);
  EXPECT_EQ(facility->installs_run, 1);
  EXPECT_TRUE(notices().empty());

  clock.advance(seconds(30));
  EXPECT_TRUE(*first);
  EXPECT_EQ(notices(), (std::vector<Notice>{{"Could not install the update", "stalled"}}));
  // The guard is down again: the next request runs.
  auto third = spawn(update::install(*updates));
  clock.advance(seconds(30));
  EXPECT_TRUE(*third);
  EXPECT_EQ(facility->installs_run, 2);
  EXPECT_EQ(desktop.restarts.size(), 1u);
}

TEST_F(UpdateFixture, FailedInstallKeepsTheOffer) {
  facility->checks = {"0.2.0"};
  facility->installs = {
      std::unexpected("the update's signature does not match the downloaded file")};
  ASSERT_TRUE(check(false));
  // Drops the check's own announcement, so that the notices compared below come from the install
  // alone.
  shell.notices.clear();
  EXPECT_TRUE(*spawn(update::install(*updates)));
  EXPECT_EQ(notices(),
            (std::vector<Notice>{{"Could not install the update",
                                  "the update's signature does not match the downloaded file"}}));
  EXPECT_EQ(updates->available(), "0.2.0");
  EXPECT_TRUE(desktop.restarts.empty());
}

// An install whose fresh check finds nothing clears the offer silently.
TEST_F(UpdateFixture, NothingToInstallClearsTheOfferSilently) {
  facility->checks = {"0.2.0"};
  ASSERT_TRUE(check(false));
  shell.notices.clear();
  EXPECT_TRUE(*spawn(update::install(*updates)));
  EXPECT_EQ(updates->available(), std::nullopt);
  EXPECT_TRUE(notices().empty());
  // One rebuild when the check found the offer, one when the install cleared it.
  EXPECT_EQ(shell.trays.size(), 2u);
  EXPECT_TRUE(desktop.restarts.empty());
}

TEST_F(UpdateFixture, FailedRestartIsReported) {
  desktop.restart_failure = "exec failed";
  facility->installs = {std::filesystem::path("/opt/R.AppImage")};
  EXPECT_TRUE(*spawn(update::install(*updates)));
  // A failed restart is reported twice: as a line for the log and, under the same title as a
  // failed install, as a notice to the user.
  EXPECT_EQ(desktop.lines, std::vector<std::string>{"update restart: exec failed"});
  EXPECT_EQ(notices(), (std::vector<Notice>{{"Could not install the update", "exec failed"}}));
}

}  // namespace
}  // namespace rurored::update_testing
