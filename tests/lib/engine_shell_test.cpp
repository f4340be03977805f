#include "app/lib/engine_shell.hpp"

#include <gtest/gtest.h>

#include "app/daemon/snapshot.hpp"
#include "tests/support/recording_desktop.hpp"

namespace rurored::app {
namespace {

struct StatusCase {
  std::string name;
  std::vector<std::uint64_t> sent;  // numbers in the order they reach the main thread
  std::vector<std::string> want;    // payloads emitted
};

const StatusCase kStatusCases[] = {
    {.name = "in_order", .sent = {1, 2, 3}, .want = {"1", "2", "3"}},
    // A refresh that finished later but stored earlier never overwrites a newer snapshot.
    {.name = "older_dropped", .sent = {2, 1, 3}, .want = {"2", "3"}},
    {.name = "all_older_dropped", .sent = {5, 4, 3}, .want = {"5"}},
    {.name = "same_number_again", .sent = {1, 1}, .want = {"1", "1"}},
};

class EmitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EmitStatus, DropsOlderNumbersOnTheMainThread) {
  SCOPED_TRACE(GetParam().name);
  testing::RecordingDesktop desktop;
  desktop.defer_posts = true;
  EngineShell shell(desktop, {});
  for (auto number : GetParam().sent)
    shell.emit_status(number, std::make_shared<const std::string>(std::to_string(number)));
  // Nothing is emitted off the main thread.
  EXPECT_TRUE(desktop.events.empty());
  desktop.run_posted();
  std::vector<std::string> got;
  for (const auto& [event, payload] : desktop.events) {
    EXPECT_EQ(event, "status-changed");
    got.push_back(payload);
  }
  EXPECT_EQ(got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, EmitStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& row) { return row.param.name; });

// The edit from the text before costs time at every change; without a page subscribed to the
// status nobody would read it.
TEST(EngineShell, WorksOutTheStatusEditOnlyWhileAPageListens) {
  testing::RecordingDesktop desktop;
  EngineShell shell(desktop, {});
  std::string made;
  for (int n = 0; n < 10000; ++n) made += R"({"n":)" + std::to_string(n) + "},";
  const auto status = [&](std::uint64_t number) {
    made[1] = static_cast<char>('a' + number);  // one object differs each time
    shell.emit_status(number, std::make_shared<const std::string>(made));
    return desktop.payloads.back().edit != nullptr;
  };
  EXPECT_FALSE(status(1));
  EXPECT_FALSE(status(2));
  desktop.listened_events.emplace("status-changed");
  EXPECT_TRUE(status(3));
  desktop.listened_events.clear();
  EXPECT_FALSE(status(4));
}

TEST(EngineShell, PassesDesktopServicesAndTheTrayRebuildThrough) {
  testing::RecordingDesktop desktop;
  desktop.data_dir = "/data/io.vevodivo.rurored";
  desktop.notify_failure = "no service";
  std::vector<std::pair<std::uint64_t, std::string>> rebuilt;
  EngineShell shell(desktop, [&](std::uint64_t number, const daemon::Snapshot& snapshot) {
    rebuilt.emplace_back(number, snapshot.device ? snapshot.device->name : "");
  });
  EXPECT_EQ(shell.app_data_dir(), desktop.data_dir);
  EXPECT_EQ(shell.show_notification("t", "b"), std::unexpected(std::string("no service")));
  shell.log_line("watch-ipn-bus: gone");
  EXPECT_EQ(desktop.lines, std::vector<std::string>{"watch-ipn-bus: gone"});
  // The tray's rebuild is the one start-up handed in, called as it is, on the caller's thread.
  daemon::Device device;
  device.name = "laptop";
  daemon::Snapshot snapshot;
  snapshot.device = device;
  shell.rebuild_tray(7, snapshot);
  EXPECT_EQ(rebuilt, (std::vector<std::pair<std::uint64_t, std::string>>{{7, "laptop"}}));
}

}  // namespace
}  // namespace rurored::app
