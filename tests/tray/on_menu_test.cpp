/*
 * Selects tray menu ids through on_menu and checks what reaches a recording desktop, a scripted
 * daemon and a pair of counting update calls. Copy, open, admin and quit act before select
 * returns, so their effects are asserted at once. Exit-node, connect, sign-in and update ids start
 * tasks on the runtime, so those tests first wait with eventually for a visible effect. To prove
 * that something did not happen they call drain_runtime before they look. The recordings are
 * shared with the runtime threads, which is why helpers read them under desktop->lock().
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/daemon/refresh.hpp"
#include "app/daemon/texts.hpp"
#include "app/tray/on_menu.hpp"
#include "tray_fixture.hpp"

namespace rurored {
namespace {

using Notice = rurored::testing::RecordingDesktop::Notice;
using Strings = std::vector<std::string>;

// Update calls that only count: the update service is not under test here.
struct CountedUpdates {
  // Atomic because the runtime threads count while the test thread polls. An interactive check
  // raises both checks and interactive_checks.
  std::atomic<int> checks{0}, interactive_checks{0}, installs{0};

  rurored::tray::UpdateCalls calls() {
    // The lambdas keep a pointer to this object, so it must outlive the tasks. An asio awaitable
    // starts suspended, so a count rises once the task really runs, not when the call is merely
    // made.
    return {.check = [this](bool interactive) -> asio::awaitable<std::expected<void, std::string>> {
              ++checks;
              if (interactive) ++interactive_checks;
              // Fails on purpose: a caller that reported the result would leave a notice or a line
              // behind.
              co_return std::unexpected(std::string("the result is dropped"));
            },
            .install = [this]() -> asio::awaitable<void> {
              ++installs;
              co_return;
            }};
  }
};

struct OnMenuTest : tray_testing::TrayFixture {
  CountedUpdates counted;

  void select(std::string_view id) { rurored::tray::on_menu(links(counted.calls()), id); }

  // Proves something only after drain_runtime, since a task still running could act later.
  // interactive_checks needs no test of its own: it cannot rise without checks.
  bool nothing_happened() {
    auto held = desktop->lock();
    return desktop->clipboard.empty() && desktop->window_requests.empty() &&
           desktop->events.empty() && desktop->opened_urls.empty() && desktop->exits.empty() &&
           desktop->notices.empty() && desktop->lines.empty() && counted.checks == 0 &&
           counted.installs == 0 && server->requests().empty();
  }

  // Keeps the order of arrival and leaves out other methods, so the GETs of a refresh do not
  // disturb a count of edits.
  Strings patches() const {
    Strings out;
    for (const auto& r : requests()) {
      if (r.starts_with("PATCH")) out.push_back(r);
    }
    return out;
  }

  // Returns a copy made under the lock, so the caller can inspect it while tasks go on adding
  // notices.
  std::vector<Notice> notices() {
    auto held = desktop->lock();
    return desktop->notices;
  }
};

// ---- Immediate actions, on the calling (main) thread.

TEST_F(OnMenuTest, CopyWritesTheRestOfTheIdEvenWhenEmpty) {
  select("copy:100.64.0.7");
  // Nothing after the colon still counts as a write, of an empty text. Without the colon, "copy"
  // is an ignored id, as IgnoredIdTest checks.
  select("copy:");
  EXPECT_EQ(desktop->clipboard, (Strings{"100.64.0.7", ""}));
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OnMenuTest, ACopyFailureIsOneLine) {
  desktop->copy_failure = "no clipboard";
  select("copy:x");
  EXPECT_EQ(desktop->lines, Strings{"copy: no clipboard"});
  EXPECT_TRUE(desktop->notices.empty());
}

TEST_F(OnMenuTest, OpenShowsTheWindow) {
  select("open");
  EXPECT_EQ(desktop->window_requests, (Strings{"show main", "unminimize main", "focus main"}));
}

TEST_F(OnMenuTest, AboutShowsTheWindowThenNavigates) {
  desktop->defer_posts = true;  // show_main posts; the order of effects is what counts
  select("about");
  EXPECT_TRUE(desktop->window_requests.empty());
  EXPECT_TRUE(desktop->events.empty());  // the event follows the show on the main thread
  desktop->run_posted();
  EXPECT_EQ(desktop->window_requests, (Strings{"show main", "unminimize main", "focus main"}));
  // The payload is JSON text, so the quotes around about belong to the expected value.
  EXPECT_EQ(desktop->events,
            (std::vector<std::pair<std::string, std::string>>{{"navigate", "\"about\""}}));
}

TEST_F(OnMenuTest, AdminOpensTheConsoleAndReportsAFailureAsOneLine) {
  select("admin");
  desktop->open_failure = "no browser";
  select("admin");
  // Both attempts are recorded, the failed one too, but only the second adds a line.
  EXPECT_EQ(desktop->opened_urls, (Strings{std::string(daemon::ADMIN_CONSOLE_URL),
                                           std::string(daemon::ADMIN_CONSOLE_URL)}));
  EXPECT_TRUE(daemon::ADMIN_CONSOLE_URL.starts_with("https://"));
  EXPECT_TRUE(daemon::ADMIN_CONSOLE_URL.ends_with("/admin"));
  EXPECT_EQ(desktop->lines, Strings{"open admin: no browser"});
  EXPECT_TRUE(desktop->notices.empty());
}

TEST_F(OnMenuTest, QuitExitsWithZeroAndTellsTheDaemonNothing) {
  select("quit");
  EXPECT_EQ(desktop->exits, std::vector<int>{0});
  // A request sent by a late task would be missed if the list were read before the runtime is
  // idle.
  desktop->drain_runtime();
  EXPECT_TRUE(server->requests().empty());
}

class IgnoredIdTest : public OnMenuTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IgnoredIdTest, DoesNothing) {
  select(GetParam());
  desktop->drain_runtime();
  EXPECT_TRUE(nothing_happened());
}

// Near misses of real ids, and the ids of items that only inform.
INSTANTIATE_TEST_SUITE_P(Ids, IgnoredIdTest,
                         ::testing::Values("Copy:x", "copy", "quit ", "Quit", "about ", "exit",
                                           "EXIT:", "", "status", "network", "help1", "help2",
                                           "conflict1", "nopeers", "morepeers", "peers",
                                           "exitnodes", "update", "sign-in"),
                         [](const auto& row) {
                           // GoogleTest wants names made of letters, digits and underscores, so
                           // other characters become underscores. The index keeps names apart that
                           // would then be equal: "quit " at index 2 gives id_quit__2, and the
                           // empty id at index 7 gives id__7.
                           std::string name;
                           for (char c : std::string(row.param)) {
                             // The cast matters because isalnum is undefined for a negative char.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return "id_" + name + "_" + std::to_string(row.index);
                         });

// ---- Tasks, on the runtime, against the scripted daemon.

TEST_F(OnMenuTest, ExitWithAPeerChoosesItAndAloneClearsIt) {
  select("exit:nodeA");
  // Waiting for the first edit before the second selection fixes their order. Two tasks in flight
  // could reach the daemon either way round, and sent[0] and sent[1] would mean nothing.
  ASSERT_TRUE(tray_testing::eventually([&] { return patches().size() == 1; }));
  select("exit:");
  ASSERT_TRUE(tray_testing::eventually([&] { return patches().size() == 2; }));
  const Strings sent = patches();
  EXPECT_NE(sent[0].find(R"("ExitNodeID":"nodeA","ExitNodeIDSet":true)"), std::string::npos)
      << sent[0];
  // The Set flag stays true with the empty id: that is what makes the edit clear the node.
  EXPECT_NE(sent[1].find(R"("ExitNodeID":"","ExitNodeIDSet":true)"), std::string::npos) << sent[1];
  desktop->drain_runtime();
  EXPECT_TRUE(notices().empty());
}

TEST_F(OnMenuTest, AFailedExitNodeChangeRefreshesThenNotifies) {
  server->fail("/localapi/v0/prefs", 500, "exit node not allowed");
  select("exit:nodeA");
  ASSERT_TRUE(tray_testing::eventually([&] { return !notices().empty(); }));
  const auto got = notices();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "Could not change exit node");
  EXPECT_NE(got[0].body.find("exit node not allowed"), std::string::npos) << got[0].body;
  // Read after the notice has arrived, so a status GET found here shows that the refresh came
  // before the notification. The first request must be the refused edit, and the GET may stand
  // anywhere after it.
  const Strings sent = requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent[0].starts_with("PATCH /localapi/v0/prefs"));
  EXPECT_TRUE(std::any_of(sent.begin() + 1, sent.end(),
                          [](const auto& r) { return r.starts_with("GET /localapi/v0/status"); }));
  // The refresh carried the error into the stored snapshot.
  EXPECT_TRUE(engine->snapshot().error.has_value());
}

// want_patch is compared as a whole with method, path and body, so the order of the JSON keys and
// their spacing count too.
struct RunningCase {
  const char* name;
  const char* id;
  const char* want_patch;
};

class RunningTest : public OnMenuTest, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(RunningTest, EditsWantRunningAndNotifiesAFailure) {
  const RunningCase& c = GetParam();
  SCOPED_TRACE(c.name);
  select(c.id);
  ASSERT_TRUE(tray_testing::eventually([&] { return patches().size() == 1; }));
  EXPECT_EQ(patches()[0], c.want_patch);

  // The first selection went through, so from here the same id fails. A 403 has to produce the
  // fixed permission text instead of the daemon's "denied", escaped because a notice body is
  // markup. Comparing the whole list also shows that the successful selection left no notice.
  server->fail("/localapi/v0/prefs", 403, "denied");
  select(c.id);
  ASSERT_TRUE(tray_testing::eventually([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(),
            (std::vector<Notice>{{"Vevodivo Networking",
                                  daemon::escape_markup(std::string(daemon::PERMISSION_TEXT))}}));
}

INSTANTIATE_TEST_SUITE_P(
    Switch, RunningTest,
    ::testing::Values(
        RunningCase{
            .name = "connect",
            .id = "rurored",
            .want_patch = R"(PATCH /localapi/v0/prefs {"WantRunning":true,"WantRunningSet":true})"},
        RunningCase{.name = "disconnect",
                    .id = "disconnect",
                    .want_patch =
                        R"(PATCH /localapi/v0/prefs {"WantRunning":false,"WantRunningSet":true})"}),
    [](const auto& row) { return std::string(row.param.name); });

class SignInIdTest : public OnMenuTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SignInIdTest, StartsAnInteractiveSignInWithoutResettingTheServer) {
  // With an empty ControlURL the sign-in is not refused as foreign and gets as far as the login
  // request.
  server->set_prefs({{"ControlURL", ""}, {"WantRunning", true}});
  select(GetParam());
  ASSERT_TRUE(tray_testing::eventually([&] {
    const Strings sent = requests();
    // An exact match, so the request must carry no body.
    return std::find(sent.begin(), sent.end(), "POST /localapi/v0/login-interactive") != sent.end();
  }));
  desktop->drain_runtime();
  EXPECT_TRUE(notices().empty());
}

INSTANTIATE_TEST_SUITE_P(Ids, SignInIdTest, ::testing::Values("signin", "reauth"));

TEST_F(OnMenuTest, ASignInRefusedForAForeignServerShowsTheWindowWithoutANotice) {
  server->set_prefs({{"ControlURL", "https://other.example"}, {"WantRunning", false}});
  select("signin");
  ASSERT_TRUE(tray_testing::eventually([&] {
    auto held = desktop->lock();
    // Showing the window makes three requests, so waiting for the third avoids comparing a
    // half-filled list.
    return desktop->window_requests.size() == 3;
  }));
  EXPECT_EQ(desktop->window_requests, (Strings{"show main", "unminimize main", "focus main"}));
  // Lets the task finish, so that a late notice or edit would be caught below.
  desktop->drain_runtime();
  EXPECT_TRUE(notices().empty());
  EXPECT_EQ(patches(), Strings{});  // no reset of the control server
}

TEST_F(OnMenuTest, AnyOtherSignInFailureIsNotified) {
  // The same preferences as in the successful sign-in, so the scripted 500 is the one thing that
  // makes this fail.
  server->set_prefs({{"ControlURL", ""}, {"WantRunning", true}});
  server->fail("/localapi/v0/login-interactive", 500, "login broke");
  select("reauth");
  ASSERT_TRUE(tray_testing::eventually([&] { return !notices().empty(); }));
  const auto got = notices();
  EXPECT_EQ(got[0].title, "Could not start sign-in");
  EXPECT_NE(got[0].body.find("login broke"), std::string::npos) << got[0].body;
  // Showing the window is kept for the foreign-server refusal; this failure gives a notice
  // instead.
  EXPECT_TRUE(desktop->window_requests.empty());
}

// The match is a case-sensitive prefix test with no separator required, hence
// "foreign-control-urlx" is true. The code must stand at the very start: " foreign-control-url"
// contains it after a space and is false.
TEST(ForeignControlRefusal, ExactlyTheCodeOrTheCodeFollowedByAnything) {
  struct Row {
    const char* error;
    bool want;
  };
  const Row rows[] = {
      {"foreign-control-url", true},
      {"foreign-control-url: set to https://other.example", true},
      {"foreign-control-urlx", true},
      {"foreign-control-ur", false},   // one character short
      {"Foreign-control-url", false},  // case differs
      {"foreign_control_url", false},
      {" foreign-control-url", false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(rurored::tray::foreign_control_refusal(row.error), row.want);
  }
}

TEST_F(OnMenuTest, UpdateItemsCallTheUpdateServiceAndDropItsResult) {
  select("update-check");
  select("update-install");
  // The two selections are separate tasks and may finish in either order, so both counts are
  // awaited together.
  ASSERT_TRUE(tray_testing::eventually(
      [&] { return counted.interactive_checks == 1 && counted.installs == 1; }));
  desktop->drain_runtime();
  // Equal to the interactive count, so no silent check ran beside the one the user asked for.
  EXPECT_EQ(counted.checks, 1);
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(desktop->lines.empty());
}

TEST_F(OnMenuTest, TwoQuickSelectionsRunTwoTasks) {
  // Each failing task gives one notice, so two notices prove two tasks. Had the second selection
  // been merged into the first or dropped, the wait would stop at one.
  server->fail("/localapi/v0/prefs", 500, "busy");
  select("rurored");
  select("rurored");
  ASSERT_TRUE(tray_testing::eventually([&] { return notices().size() == 2; }));
}

}  // namespace
}  // namespace rurored
