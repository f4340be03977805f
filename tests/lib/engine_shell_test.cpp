#include "app/lib/engine_shell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/daemon/snapshot.hpp"
#include "shell/event_hub.hpp"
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

// A status text of `number`: large enough to go as an edit, one object differing from the text
// before, and ASCII, so that the page's units are bytes.
std::shared_ptr<const std::string> numbered_text(std::uint64_t number) {
  std::string made = "[";
  for (int n = 0; n < 4000; ++n) {
    const auto seen = n == static_cast<int>(number % 4000) ? number : 0;
    made += R"({"peer":)" + std::to_string(n) + R"(,"seen":)" + std::to_string(seen) + "},";
  }
  return std::make_shared<const std::string>(made + "{}]");
}

// What the page makes of a delivery: the text whole, or the edit's runs over the text it holds.
std::string page_text_after(const std::string& held, const shell::Dispatch& delivery) {
  if (!delivery.edit) return *delivery.payload.text;
  const auto& edit = *delivery.edit;
  std::string out;
  std::size_t taken = 0;
  for (std::size_t i = 0; i + 1 < edit.runs.size(); i += 2) {
    const auto count = static_cast<std::size_t>(edit.runs[i + 1]);
    if (edit.runs[i] < 0) {
      out += edit.literal.substr(taken, count);
      taken += count;
    } else {
      out += held.substr(static_cast<std::size_t>(edit.runs[i]), count);
    }
  }
  return out;
}

// Snapshots sent from several workers at once, each working out its edit from whichever text came
// before it, while the main thread applies what they post and a page subscribes and goes: the page
// rebuilds every text it is sent exactly, never goes back to an older one and ends on the newest.
TEST(EngineShell, OverlappingStatusFromWorkersReachesThePageExactlyAndInOrder) {
  constexpr std::uint64_t kSnapshots = 160;
  constexpr int kWorkers = 4;
  testing::RecordingDesktop desktop;
  desktop.defer_posts = true;
  EngineShell shell(desktop, {});
  std::vector<std::shared_ptr<const std::string>> texts{nullptr};
  std::map<const std::string*, std::uint64_t> number_of;
  for (std::uint64_t n = 1; n <= kSnapshots; ++n) {
    texts.push_back(numbered_text(n));
    number_of[texts.back().get()] = n;
  }

  shell::EventHub hub;
  hub.load_started();
  std::string held;
  std::uint64_t shown = 0;
  std::size_t delivered = 0, edits = 0, seen = 0;
  const auto deliver = [&](const shell::Dispatch& delivery) {
    held = page_text_after(held, delivery);
    const auto number = number_of.at(delivery.payload.text.get());
    EXPECT_EQ(held, *texts[number]) << "snapshot " << number;
    ++delivered;
    edits += delivery.edit != nullptr;
  };
  const auto subscribe = [&] {
    for (const auto& queued : hub.listen("status-changed", 1).dispatches) deliver(queued);
    desktop.listened_events.emplace("status-changed");
  };
  subscribe();

  std::atomic<std::uint64_t> next{1};
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (auto n = next.fetch_add(1); n <= kSnapshots; n = next.fetch_add(1)) {
        shell.emit_status(n, texts[n]);
      }
      --running;
    });
  }
  // The main thread: what was posted runs, and its emissions reach the page through the hub. The
  // page goes and subscribes again now and then; the workers see that through `listened`.
  const auto run_main = [&] {
    desktop.run_posted();
    auto records = desktop.lock();
    for (; seen < desktop.payloads.size(); ++seen) {
      const auto& payload = desktop.payloads[seen];
      const auto number = number_of.at(payload.text.get());
      EXPECT_GE(number, shown) << "an older snapshot after a newer one";
      shown = number;
      for (const auto& delivery : hub.emit("status-changed", payload)) deliver(delivery);
      if (seen % 16 == 15) {
        hub.load_started();
        desktop.listened_events.clear();
      } else if (hub.subscriptions() == 0 && seen % 16 == 2) {
        subscribe();
      }
    }
  };
  while (running.load() > 0) run_main();
  for (auto& worker : workers) worker.join();
  run_main();
  EXPECT_EQ(shown, kSnapshots);
  EXPECT_GT(delivered, 0u);
  EXPECT_GT(edits, 0u) << "no delivery went as an edit";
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
