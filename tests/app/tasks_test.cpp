// The refresh loop and the stream watcher on virtual time, and what each notification does.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

#include "app/daemon/daemon.hpp"
#include "app/daemon/notify.hpp"
#include "app/daemon/tasks.hpp"
#include "app/daemon/texts.hpp"
#include "engine_fakes.hpp"
#include "tests/support/test_daemon.hpp"
#include "tests/support/virtual_clock.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;
using engine_testing::FakeRunner;
using testing::RecordingShell;
using testing::VirtualClock;
using Notice = RecordingShell::Notice;

struct Engine {
  asio::io_context context;
  RecordingShell shell;
  VirtualClock clock{context};
  FakeRunner runner;
  conflict::Probe probe{runner, clock};
  daemon::Daemon daemon;
  std::vector<std::chrono::nanoseconds> refreshes;

  explicit Engine(std::string socket = "/nonexistent/derudarid.sock")
      : daemon(localapi::Client(std::move(socket)), shell, clock, probe, context.get_executor()) {}

  void start_loop(std::function<void()> during_refresh = {}) {
    asio::co_spawn(context,
                   daemon::refresh_loop(daemon,
                                        [this, during_refresh]() -> asio::awaitable<void> {
                                          refreshes.push_back(clock.elapsed());
                                          if (during_refresh) during_refresh();
                                          co_return;
                                        }),
                   [](std::exception_ptr e) { ASSERT_FALSE(e); });
  }
};

std::vector<std::chrono::nanoseconds> ms(std::initializer_list<long> values) {
  std::vector<std::chrono::nanoseconds> out;
  for (long v : values) out.push_back(std::chrono::milliseconds(v));
  return out;
}

TEST(RefreshLoop, RefreshesEverySixtySecondsAndAfterEachWake) {
  Engine e;
  e.start_loop();
  e.clock.advance_to(0s);
  EXPECT_EQ(e.refreshes, ms({0}));
  e.clock.advance_to(60s);  // the period ends the wait, then the pause
  EXPECT_EQ(e.refreshes, ms({0}));
  e.clock.advance_to(60250ms);
  EXPECT_EQ(e.refreshes, ms({0, 60250}));
  e.clock.advance_to(70s);
  e.daemon.wake().notify_one();
  e.clock.advance_to(71s);
  EXPECT_EQ(e.refreshes, ms({0, 60250, 70250}));
}

TEST(RefreshLoop, WakesDuringARefreshCollapseIntoOne) {
  Engine e;
  bool first = true;
  e.start_loop([&] {
    if (!std::exchange(first, false)) return;
    for (int i = 0; i < 10; ++i) e.daemon.wake().notify_one();
  });
  e.clock.advance_to(100s);
  // One refresh 250 ms after the stored permit, then the full period again.
  EXPECT_EQ(e.refreshes, ms({0, 250, 60500}));
}

// A round that throws is one line on standard error; the loop goes on with the next one.
TEST(RefreshLoop, ARoundThatThrowsIsLoggedAndTheLoopGoesOn) {
  Engine e;
  int round = 0;
  e.start_loop([&] {
    ++round;
    if (round == 1) throw std::bad_alloc();
    if (round == 2) throw 42;
  });
  e.clock.advance_to(130s);
  EXPECT_EQ(e.refreshes, ms({0, 60250, 120500}));
  EXPECT_EQ(e.shell.lines, (std::vector<std::string>{"refresh loop: std::bad_alloc",
                                                     "refresh loop: unknown failure"}));
}

TEST(StreamWatcher, BacksOffWhileTheDaemonIsUnreachableAndStaysQuiet) {
  Engine e;
  e.start_loop();
  asio::co_spawn(e.context, daemon::watch_loop(e.daemon),
                 [](std::exception_ptr ex) { ASSERT_FALSE(ex); });
  e.clock.advance_to(50s);
  // Subscriptions fail at 0, 1, 3, 7, 15, 25, 35, 45 s; each wakes the loop.
  EXPECT_EQ(e.refreshes, ms({0, 250, 1250, 3250, 7250, 15250, 25250, 35250, 45250}));
  EXPECT_TRUE(e.shell.lines.empty());
}

// A broken stream is closed at once, not held open through the pause before the next try.
TEST(StreamWatcher, ABrokenStreamIsClosedBeforeThePause) {
  auto started = testd::TestDaemon::start();
  ASSERT_TRUE(started) << started.error();
  testd::TestDaemon& server = **started;
  Engine e(server.socket_path());
  asio::co_spawn(e.context, daemon::watch_loop(e.daemon), [](std::exception_ptr) {});
  const auto pump_until = [&](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) e.context.run_for(5ms);
    return done();
  };
  ASSERT_TRUE(pump_until([&] { return server.watchers() == 1; }));
  server.publish_raw("not a notification\n");
  EXPECT_TRUE(pump_until([&] { return server.watchers() == 0; }));
  // Still within the first pause: virtual time has not moved.
  EXPECT_EQ(e.clock.elapsed(), 0ns);
}

// A notification whose handling throws ends that subscription only: one line, the pause, and
// the watcher subscribes again.
TEST(StreamWatcher, ARoundThatThrowsIsLoggedAndTheWatcherGoesOn) {
  auto started = testd::TestDaemon::start();
  ASSERT_TRUE(started) << started.error();
  testd::TestDaemon& server = **started;
  Engine e(server.socket_path());
  e.shell.notifications_throw = true;
  e.daemon.begin_sign_in(e.clock.monotonic_now());  // so a finished login shows a notice
  asio::co_spawn(e.context, daemon::watch_loop(e.daemon),
                 [](std::exception_ptr ex) { ASSERT_FALSE(ex); });
  const auto pump_until = [&](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) e.context.run_for(5ms);
    return done();
  };
  ASSERT_TRUE(pump_until([&] { return server.watchers() == 1; }));
  server.publish_raw("{\"LoginFinished\":{}}\n");
  ASSERT_TRUE(pump_until([&] { return server.watchers() == 0; }));
  EXPECT_EQ(e.shell.lines,
            (std::vector<std::string>{"watch-ipn-bus: notification server crashed"}));
  e.clock.advance(1s);
  EXPECT_TRUE(pump_until([&] { return server.watchers() == 1; }));
}

struct NotifyCase {
  const char* name;
  std::string line;
  bool attempt;  // a sign-in of this application is stored
  bool wakes;
  std::vector<std::string> opened = {};
  std::optional<std::string> error_after;  // the stored error, starting from "old"
  std::vector<Notice> notices = {};
  bool attempt_after;
};

void PrintTo(const NotifyCase& row, std::ostream* os) {
  *os << row.name;
}

const NotifyCase kNotifyCases[] = {
    // Nothing present: nothing happens.
    {.name = "empty",
     .line = "{}",
     .attempt = false,
     .wakes = false,
     .error_after = "old",
     .attempt_after = false},
    // An empty error message is nothing either.
    {.name = "empty_error",
     .line = R"({"ErrMessage":""})",
     .attempt = false,
     .wakes = false,
     .error_after = "old",
     .attempt_after = false},
    {.name = "error",
     .line = R"({"ErrMessage":"disk full"})",
     .attempt = false,
     .wakes = true,
     .error_after = "disk full",
     .attempt_after = false},
    // The finished sign-in clears even an error of the same message.
    {.name = "error_and_finished",
     .line = R"({"ErrMessage":"x","LoginFinished":{}})",
     .attempt = true,
     .wakes = true,
     .error_after = std::nullopt,
     .notices = {{"Signed in to Vevodivo Networking", "This device is now connected."}},
     .attempt_after = false},
    // Finished by another program: cleared and woken, no notice.
    {.name = "finished_without_attempt",
     .line = R"({"LoginFinished":false})",
     .attempt = false,
     .wakes = true,
     .error_after = std::nullopt,
     .attempt_after = false},
    {.name = "browse_with_attempt",
     .line = R"({"BrowseToURL":"https://login.example/a"})",
     .attempt = true,
     .wakes = false,
     .opened = {"https://login.example/a"},
     .error_after = "old",
     .attempt_after = true},
    // Only sign-ins started here open the browser.
    {.name = "browse_without_attempt",
     .line = R"({"BrowseToURL":"https://login.example/a"})",
     .attempt = false,
     .wakes = false,
     .error_after = "old",
     .attempt_after = false},
    {.name = "state",
     .line = R"({"State":9})",
     .attempt = false,
     .wakes = true,
     .error_after = "old",
     .attempt_after = false},
    {.name = "empty_peer_list",
     .line = R"({"PeersChanged":[]})",
     .attempt = false,
     .wakes = true,
     .error_after = "old",
     .attempt_after = false},
    {.name = "null_state",
     .line = R"({"State":null})",
     .attempt = false,
     .wakes = false,
     .error_after = "old",
     .attempt_after = false},
    // Kept, not used.
    {.name = "initial_status_only",
     .line = R"({"InitialStatus":{},"Version":"1","SessionID":"s"})",
     .attempt = false,
     .wakes = false,
     .error_after = "old",
     .attempt_after = false},
};

class OnNotifyTest : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(OnNotifyTest, Effects) {
  const NotifyCase& c = GetParam();
  Engine e;
  if (c.attempt) e.daemon.begin_sign_in(e.clock.monotonic_now());
  e.daemon.set_error("old");
  auto notify = localapi::types::decode<localapi::types::Notify>(c.line);
  ASSERT_TRUE(notify) << notify.error().text();
  daemon::on_notify(e.daemon, std::move(*notify));
  EXPECT_EQ(e.daemon.wake().try_take(), c.wakes);
  EXPECT_EQ(e.shell.opened, c.opened);
  EXPECT_EQ(e.daemon.error(), c.error_after);
  EXPECT_EQ(e.shell.notices, c.notices);
  EXPECT_EQ(e.daemon.signing_in(), c.attempt_after);
}

INSTANTIATE_TEST_SUITE_P(Notifications, OnNotifyTest, ::testing::ValuesIn(kNotifyCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A title or a body longer than any real one, which only a daemon sending huge texts makes, is cut
// at a character's end before it goes over the session bus; markup is escaped after the cut.
TEST(Notify, CutsAHugeTextAtACharactersEnd) {
  Engine e;
  std::string euros;
  for (int i = 0; i < 2000; ++i) euros += "\u20ac";
  daemon::notify(e.daemon, euros, "&" + std::string(std::size_t{1} << 20, 'x'));
  daemon::notify(e.daemon, "Title", "a < b");
  // The limit falls inside the 1366th three-byte euro sign.
  std::string kept;
  for (int i = 0; i < 1365; ++i) kept += "\u20ac";
  EXPECT_EQ(e.shell.notices,
            (std::vector<Notice>{{kept + "\u2026", "&amp;" + std::string(4095, 'x') + "\u2026"},
                                 {"Title", "a &lt; b"}}));
}

}  // namespace
}  // namespace rurored
