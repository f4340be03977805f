/*
 * Drives the tray against a fake icon that records each call, and checks the menu, image and
 * tooltip it ends up with. A test that needs an icon calls init() first; rebuild(number, snapshot)
 * and follow_offer() then change that icon. Expected menus come from menu_model, fed with the same
 * snapshot and the offer given to set_offer, so these tests pin when a menu is replaced rather
 * than what its items say. The toggle cases need no tray: they run toggle_main on a recording
 * desktop and compare its window requests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "app/tray/appearance.hpp"
#include "app/tray/icons.hpp"
#include "app/tray/menu_model.hpp"
#include "app/tray/tray.hpp"
#include "app/tray/tray_core.hpp"
#include "fake_icon.hpp"
#include "menu_render.hpp"
#include "tests/support/process_status.hpp"
#include "tests/support/sanitized.hpp"
#include "tray_fixture.hpp"

namespace rurored {
namespace {

using daemon::ConnState;
using rurored::tray::Face;
using testing_support::status_kib;
using tray_testing::FakeIcon;

struct TrayTest : tray_testing::TrayFixture {
  // Not owned: init() hands the icon itself to the tray, so this pointer is good only while the
  // tray keeps that icon. It is null until init() runs.
  FakeIcon* icon = nullptr;

  void init() {
    auto made = tray->init_with([this](rurored::shell::tray::IconOptions options) {
      auto fake = std::make_unique<FakeIcon>(std::move(options));
      // Taken before the return below moves the icon out and leaves `fake` empty.
      icon = fake.get();
      return std::expected<std::unique_ptr<rurored::shell::tray::Icon>, std::string>(
          std::move(fake));
    });
    ASSERT_TRUE(made) << made.error();
  }

  // The plain case, which gives the normal face. Tests change single fields of it; one day left in
  // keyExpiryDays, for instance, gives the badge.
  static daemon::Snapshot connected() {
    daemon::Snapshot s;
    s.reachable = true;
    s.state = ConnState::Ruroreded;
    s.device = daemon::Device{.name = "laptop", .ips = {"100.64.0.1"}};
    return s;
  }
};

TEST_F(TrayTest, StartsDimmedWithTheStoredSnapshotsMenu) {
  init();
  const auto& options = icon->options;
  EXPECT_EQ(options.id, "vevodivo-connect");
  EXPECT_EQ(options.title, "Vevodivo Rurored");
  EXPECT_EQ(options.image, static_cast<std::size_t>(Face::dimmed));
  const auto& faces = rurored::tray::icons();
  // An assertion that ends the test, because the lines below index the vector.
  ASSERT_EQ(options.images.size(), 3u);
  EXPECT_EQ(options.images[0], faces.normal);
  EXPECT_EQ(options.images[1], faces.badge);
  EXPECT_EQ(options.images[2], faces.dimmed);
  EXPECT_EQ(options.menu, rurored::tray::menu_model(daemon::Snapshot{}, std::nullopt));
  EXPECT_EQ(options.secondary_id, "open");
}

TEST_F(TrayTest, AnIconThatCannotBeMadeFailsInitAndLeavesNoTray) {
  auto made = tray->init_with([](rurored::shell::tray::IconOptions) {
    return std::expected<std::unique_ptr<rurored::shell::tray::Icon>, std::string>(
        std::unexpected("no indicator"));
  });
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "no indicator");
  tray->rebuild(1, connected());  // nothing to rebuild, silently
  EXPECT_TRUE(desktop->lines.empty());
}

TEST_F(TrayTest, RebuildInstallsMenuImageAndTooltipInThatOrder) {
  init();
  set_offer("1.4.0");
  auto snapshot = connected();
  snapshot.device->keyExpiryDays = 1;
  tray->rebuild(1, snapshot);
  // Exactly one call each. What the icon starts with travels in IconOptions, so init() adds
  // nothing to this list.
  EXPECT_EQ(icon->calls, (std::vector<std::string>{"menu", "image", "title"}));
  EXPECT_EQ(icon->menu, rurored::tray::menu_model(snapshot, "1.4.0"));
  EXPECT_EQ(icon->image, static_cast<std::size_t>(Face::badge));
  EXPECT_EQ(icon->title, "Vevodivo Rurored — Ruroreded");
}

TEST_F(TrayTest, AnOlderSnapshotThanTheOneShownIsDropped) {
  init();
  tray->rebuild(5, connected());
  tray->rebuild(4, daemon::Snapshot{});
  EXPECT_EQ(icon->title, "Vevodivo Rurored — Ruroreded");
  // The three calls belong to number 5. Number 4 is dropped before it touches the icon at all.
  EXPECT_EQ(icon->calls.size(), 3u);

  // The same number again (a changed update offer) is shown.
  set_offer("2.0.0");
  tray->rebuild(5, connected());
  EXPECT_EQ(icon->menu, rurored::tray::menu_model(connected(), "2.0.0"));
}

// A refresh reads the offer, an update check settles a new one and the tray shows it, and only
// then does the refresh's menu, made without the offer, reach the icon: the offer stays.
TEST_F(TrayTest, AnOfferSettledWhileAMenuIsMadeIsNotHiddenByThatMenu) {
  // `read` tells the test that the refresh has its offer; `settled` lets the refresh go on.
  std::promise<void> read, settled;
  std::atomic<bool> held = false;  // the next reader of the offer waits for the check
  rurored::tray::UpdateCalls updates;
  updates.offer = [&] {
    // Read before the wait, so the held refresh returns with the offer from before set_offer. The
    // `this->` is needed because the new local already hides the method's name.
    auto offer = this->offer();
    // The exchange holds one reader only. The read made by follow_offer must pass: it runs before
    // `settled` is set, so waiting there would never end.
    if (held.exchange(false)) {
      read.set_value();
      settled.get_future().wait();
    }
    return offer;
  };
  // Replaces the fixture's tray before init(), so the icon belongs to the tray with the held
  // offer.
  tray = std::make_unique<rurored::tray::Tray>(links(std::move(updates)));
  init();
  // Set only after init(), so that a read of the offer in there cannot take the hold and block
  // this thread.
  held = true;
  const auto stored = engine->stored();
  std::thread refresh([&] { tray->rebuild(stored.number, *stored.snapshot); });
  read.get_future().wait();
  set_offer("2.0.0");
  tray->follow_offer();
  EXPECT_EQ(icon->menu, rurored::tray::menu_model(*stored.snapshot, "2.0.0"));
  settled.set_value();
  // The refresh now finishes with its outdated offer. Joining first means the check below sees the
  // icon after that late menu had its chance.
  refresh.join();
  EXPECT_EQ(icon->menu, rurored::tray::menu_model(*stored.snapshot, "2.0.0"));
}

// The engine keeps no huge snapshot text, which only a daemon sending huge texts makes; the tray
// reads only the snapshot, and following the offer must not write that text again.
TEST_F(TrayTest, FollowingTheOfferWritesNoHugeSnapshotTextAgain) {
  if (testing_support::kSanitized) GTEST_SKIP() << "memory is shadowed under sanitizers";
  init();
  constexpr std::size_t kVersionBytes = std::size_t{64} << 20;
  auto snapshot = connected();
  snapshot.version = std::string(kVersionBytes, 'v');
  const auto huge = std::make_shared<const daemon::Snapshot>(std::move(snapshot));
  (void)engine->store(huge, std::make_shared<const std::string>(daemon::to_json_text(*huge)));

  { std::ofstream("/proc/self/clear_refs") << "5"; }
  // Writing 5 to clear_refs resets the process's peak resident size to its present use, and the
  // block above closes the stream so that the write has happened. The peak therefore covers only
  // what follows, even memory freed again before the second reading.
  const std::size_t before = status_kib("VmHWM");
  set_offer("2.0.0");
  tray->follow_offer();
  const std::size_t growth = (status_kib("VmHWM") - before) * 1024;
  EXPECT_EQ(icon->menu, rurored::tray::menu_model(*huge, "2.0.0"));
  // One more copy of the 64 MiB text would exceed this 32 MiB limit, which still leaves ample room
  // for making a menu.
  EXPECT_LT(growth, kVersionBytes / 2) << "the snapshot's text was written again";
}

// Snapshots in a row as a daemon's devices come, go, trade places and change state, some of them
// older than the one on show, with the offer changing now and then: the menu on show, brought
// there step by step, is always the menu made afresh for the newest snapshot shown.
TEST_F(TrayTest, AnySequenceOfSnapshotsShowsTheMenuMadeAfreshForTheNewest) {
  init();
  // Names that differ only in case, start with a non-ASCII letter or are empty. A digit from 0 to
  // 2 is appended below, so the empty one becomes "0", "1" or "2".
  const std::vector<std::string> names = {"alpha", "Beta", "beta", "gamma", "delta", "\u00e9cho",
                                          "db_1",  "",     "x",    "y",     "z"};
  const ConnState states[] = {ConnState::Ruroreded, ConnState::Starting, ConnState::Disconnected,
                              ConnState::NeedsLogin, ConnState::Unavailable};
  // Fixed seeds make a failure repeatable; the trace names the seed.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto chance = [&](unsigned in) { return random() % in == 0; };
    // A seed adds at most 40 numbers, so seed 1 ends by 1040 and seed 2 starts at 2001: the icon,
    // kept across seeds, never takes a new seed's first snapshot for an old one.
    std::uint64_t number = 1000 * seed, shown = 0;
    daemon::Snapshot shown_snapshot;
    for (int change = 0; change < 40; ++change) {
      daemon::Snapshot s = connected();
      s.state = states[random() % std::size(states)];
      s.networkName = chance(2) ? "net" : "";
      s.exitNodeId = chance(3) ? "" : "id" + std::to_string(random() % 8);
      if (chance(5)) s.device->ips.clear();
      if (chance(6)) s.device->keyExpiryDays = static_cast<std::int64_t>(random() % 20);
      // Now and then more devices than the Peers submenu lists.
      const std::size_t count = chance(8) ? 55 + random() % 10 : random() % 12;
      // Up to 11 peers, or 55 to 64. Their ids come from only eight values, so more than eight
      // peers always include duplicates, and an exit node id may match several peers or none.
      for (std::size_t n = 0; n < count; ++n) {
        const std::string name = names[random() % names.size()] + std::to_string(random() % 3);
        s.peers.push_back({.id = "id" + std::to_string(random() % 8),
                           .name = name,
                           .dnsName = name + ".ts.net",
                           .ips = {chance(4) ? "fd00::1" : "100.64.0." + std::to_string(n)},
                           .online = !chance(3),
                           .exitNodeOption = chance(2)});
      }
      // An older snapshot than the one on show is dropped; a newer one may come with another
      // offer.
      const bool older = change > 0 && chance(5);
      const std::uint64_t at = older ? number - 1 - random() % 3 : ++number;
      // The offer changes only along with a newer snapshot. A dropped one would not bring the new
      // offer to the icon, and the comparison below, which uses the current offer, would fail.
      if (!older && chance(6)) {
        set_offer(chance(2) ? std::optional<std::string>("2." + std::to_string(change))
                            : std::nullopt);
      }
      tray->rebuild(at, s);
      if (at >= shown) {
        shown = at;
        shown_snapshot = s;
      }
      ASSERT_EQ(tray_testing::render(icon->menu),
                tray_testing::render(rurored::tray::menu_model(shown_snapshot, offer())))
          << "change " << change;
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST_F(TrayTest, AMenuThatCannotBeInstalledKeepsTheOldOneAndStillUpdatesImageAndTooltip) {
  init();
  icon->menu_failure = "no widgets";
  const auto before = icon->menu;
  tray->rebuild(1, connected());
  EXPECT_EQ(icon->menu, before);
  // The icon starts with the dimmed face, so the normal one proves that the image was still set
  // after the menu failed.
  EXPECT_EQ(icon->image, static_cast<std::size_t>(Face::normal));
  EXPECT_EQ(icon->title, "Vevodivo Rurored — Ruroreded");
  EXPECT_EQ(desktop->lines, std::vector<std::string>{"tray menu: no widgets"});
}

TEST_F(TrayTest, RebuildAfterTheMainLoopEndedDoesNothing) {
  init();
  desktop->main_loop_ended = true;
  tray->rebuild(1, connected());
  EXPECT_TRUE(icon->calls.empty());
}

TEST_F(TrayTest, TheIconsSelectionsReachTheMenuActions) {
  init();
  // The id itself carries the address to copy; no device in the snapshot has it.
  icon->options.on_select("copy:100.64.0.9");
  EXPECT_EQ(desktop->clipboard, std::vector<std::string>{"100.64.0.9"});
  icon->options.on_select(icon->options.secondary_id);
  EXPECT_TRUE(desktop->windows["main"].visible);
}

struct ToggleCase {
  const char* name;
  // When false, the window list is emptied and the next two fields play no part.
  bool exists;
  bool visible;
  bool focused;
  std::vector<std::string> want;
};

// Only a window both visible and focused is hidden. Without a window nothing is requested.
const ToggleCase kToggles[] = {
    {.name = "hidden",
     .exists = true,
     .visible = false,
     .focused = false,
     .want = {"show main", "unminimize main", "focus main"}},
    // Shown but behind another window: brought to the front, not hidden.
    {.name = "visible_unfocused",
     .exists = true,
     .visible = true,
     .focused = false,
     .want = {"show main", "unminimize main", "focus main"}},
    {.name = "in_front", .exists = true, .visible = true, .focused = true, .want = {"hide main"}},
    {.name = "no_window", .exists = false, .visible = false, .focused = false, .want = {}},
};

class ToggleTest : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleTest, Requests) {
  const ToggleCase& c = GetParam();
  SCOPED_TRACE(c.name);
  rurored::testing::RecordingDesktop desktop(1);
  if (c.exists) {
    desktop.windows["main"] = {.visible = c.visible, .focused = c.focused};
  } else {
    desktop.windows.clear();
  }
  rurored::tray::toggle_main(desktop);
  EXPECT_EQ(desktop.window_requests, c.want);
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique,
// so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Toggle, ToggleTest, ::testing::ValuesIn(kToggles),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
