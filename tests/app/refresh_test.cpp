// Refresh over the scripted daemon: what is stored, emitted and announced, sequence by sequence.
#include "engine_fixture.hpp"

#include <atomic>
#include <thread>

#include "app/daemon/refresh.hpp"
#include "app/daemon/texts.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;
using daemon::ConnState;
using engine_testing::EngineFixture;
using engine_testing::status_json;
using Notice = testing::RecordingShell::Notice;

using RefreshTest = EngineFixture;

// Expected word for word both as the engine's error and inside the notices. It holds no character
// that the escaping of notice bodies changes, so one constant serves for both.
const std::string kConflict =
    "tailscaled is running on this computer. Quit it (and remove it from login items) before "
    "connecting Vevodivo Networking: both would route the same 100.64.0.0/10 addresses and DNS.";

// The second refresh finds an unchanged daemon: it adds no event and no tray, yet still asks the
// daemon, which gives 2 x 2 = 4 requests.
TEST_F(RefreshTest, EmitsAndRebuildsOnlyWhenTheSnapshotChanges) {
  auto first = run(daemon::refresh(*engine));
  EXPECT_EQ(first->state, ConnState::NeedsLogin);
  run(daemon::refresh(*engine));
  ASSERT_EQ(shell.events.size(), 1u);
  EXPECT_EQ(shell.events[0].first, "status-changed");
  EXPECT_EQ(shell.events[0].second, daemon::to_json_text(*first));
  EXPECT_EQ(shell.trays.size(), 1u);
  EXPECT_EQ(engine->snapshot(), *first);
  // Status and preferences on every refresh.
  EXPECT_EQ(server->requests().size(), 4u);
}

// A text above the kept size, which only a daemon sending huge texts makes, stays only where it
// was sent; whoever asks for it gets the same bytes again, and changes are still told apart.
TEST_F(RefreshTest, AHugeTextIsKeptOnlyWhereItWasSent) {
  auto status = status_json("Running");
  const auto huge_version = [&](char fill) {
    // The version alone is as long as the limit, so the JSON around it takes the whole text past
    // it.
    status["Version"] = std::string(daemon::KEPT_TEXT_LIMIT, fill);
    server->set_status(status);
  };
  huge_version('a');
  const auto first = run(daemon::refresh(*engine));
  ASSERT_EQ(shell.events.size(), 1u);
  // The shared pointer returned here dies with the statement. A weak pointer that is still valid
  // afterwards would mean that something else holds the text.
  std::weak_ptr<const std::string> sent = engine->stored().text;
  EXPECT_TRUE(sent.expired()) << "the engine kept the huge text";

  {
    // Holding this result keeps the text alive for the second call below, which must then return
    // the same pointer instead of writing the text again. The block ends the hold before the next
    // refresh.
    const auto asked = engine->stored();
    EXPECT_EQ(asked.snapshot, first);
    EXPECT_EQ(*asked.text, shell.events.back().second);
    // Written once while someone holds it.
    EXPECT_EQ(engine->stored().text, asked.text);
  }

  // The text of the last emission is gone by now, so the engine has to recognize the unchanged
  // snapshot without it.
  run(daemon::refresh(*engine));
  EXPECT_EQ(shell.events.size(), 1u) << "the same huge text counted as a change";
  huge_version('b');
  run(daemon::refresh(*engine));
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(shell.events.back().second, daemon::to_json_text(engine->snapshot()));

  // A text of the usual size stays with its snapshot.
  server->set_status(status_json("Running"));
  run(daemon::refresh(*engine));
  sent = engine->stored().text;
  EXPECT_FALSE(sent.expired());
}

// A huge snapshot's text is written only once the snapshot it replaces is let go: the two huge
// snapshots and the text are never held at once.
TEST_F(RefreshTest, AHugeSnapshotLetsTheReplacedOneGoBeforeItsTextIsWritten) {
  auto status = status_json("Running");
  status["Version"] = std::string(daemon::KEPT_TEXT_LIMIT, 'a');
  server->set_status(status);
  // Kept weakly, so that the test itself does not keep the first snapshot alive and spoil the
  // check.
  const std::weak_ptr<const daemon::Snapshot> replaced = run(daemon::refresh(*engine));
  // Empty until the hook has run: a refresh that emits nothing then fails the check below, as does
  // one that still holds the old snapshot.
  std::optional<bool> let_go;
  // Set after the first refresh, so it runs for the second emission alone. By then the new text
  // has been written, and the replaced snapshot must already be gone.
  shell.on_emit_status = [&] { let_go = replaced.expired(); };
  status["Version"] = std::string(daemon::KEPT_TEXT_LIMIT, 'b');
  server->set_status(status);
  const auto stored = run(daemon::refresh(*engine));
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(let_go, true);
  EXPECT_EQ(shell.events.back().second, daemon::to_json_text(*stored));
}

// Builds the engine by hand because EngineFixture would start a daemon. The socket path does not
// exist, so connecting fails with ENOENT, the "os error 2" of the expected text.
TEST(RefreshUnreachable, TheFirstFailureIsShownOnce) {
  asio::io_context context;
  testing::RecordingShell shell;
  testing::VirtualClock clock{context};
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  daemon::Daemon engine(localapi::Client("/nonexistent/derudarid.sock"), shell, clock, probe,
                        context.get_executor());
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(context, daemon::refresh(engine),
                   [](std::exception_ptr, daemon::SharedSnapshot) {});
    // run() leaves the context stopped once it is out of work; without the restart the second and
    // third refresh would not run.
    context.restart();
    context.run();
  }
  ASSERT_EQ(shell.events.size(), 1u);
  const auto snapshot = engine.snapshot();
  EXPECT_FALSE(snapshot.reachable);
  EXPECT_EQ(snapshot.state, ConnState::Unavailable);
  EXPECT_EQ(snapshot.error,
            "Vevodivo Networking service not reachable at "
            "/nonexistent/derudarid.sock: No such file or directory (os error 2)");
}

// One sign-in attempt and one refresh: was_connected says whether a refresh saw Running before the
// attempt began, and age is how far the clock moves between its start and the refresh. The last
// two fields are what that refresh must leave behind.
struct AttemptCase {
  const char* name;
  std::string backend_state;
  bool was_connected;
  std::chrono::seconds age;
  ConnState state;
  bool attempt_after;
};

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// AttemptCase; failures then show the row's name.
void PrintTo(const AttemptCase& row, std::ostream* os) {
  *os << row.name;
}

// With NeedsLogin the state itself tells whether the attempt lives: SigningIn while it does,
// NeedsLogin once it is over. With Running the state is Ruroreded either way, and attempt_after
// alone tells the rows apart.
const AttemptCase kAttempts[] = {
    {.name = "young_needs_login",
     .backend_state = "NeedsLogin",
     .was_connected = false,
     .age = 10s,
     .state = ConnState::SigningIn,
     .attempt_after = true},
    // At exactly 600 s the attempt is not over yet; a second later it is.
    {.name = "600s",
     .backend_state = "NeedsLogin",
     .was_connected = false,
     .age = 600s,
     .state = ConnState::SigningIn,
     .attempt_after = true},
    {.name = "601s",
     .backend_state = "NeedsLogin",
     .was_connected = false,
     .age = 601s,
     .state = ConnState::NeedsLogin,
     .attempt_after = false},
    {.name = "running_ends_it",
     .backend_state = "Running",
     .was_connected = false,
     .age = 1s,
     .state = ConnState::Ruroreded,
     .attempt_after = false},
    // A re-authentication of a connected device waits for LoginFinished.
    {.name = "reauth_kept",
     .backend_state = "Running",
     .was_connected = true,
     .age = 1s,
     .state = ConnState::Ruroreded,
     .attempt_after = true},
    {.name = "reauth_old",
     .backend_state = "Running",
     .was_connected = true,
     .age = 601s,
     .state = ConnState::Ruroreded,
     .attempt_after = false},
};

// EngineFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class AttemptTest : public EngineFixture, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(AttemptTest, RefreshEndsAttemptsThatAreOver) {
  const AttemptCase& c = GetParam();
  if (c.was_connected) {
    server->set_status(status_json("Running"));
    // Has to come before begin_sign_in: a first refresh with Running after it would end the
    // attempt, as in running_ends_it.
    ASSERT_EQ(run(daemon::refresh(*engine))->state, ConnState::Ruroreded);
  }
  // Started on the virtual clock, so the advance below makes the attempt exactly c.age old, down
  // to the difference between 600 s and 601 s.
  engine->begin_sign_in(clock.monotonic_now());
  server->set_status(status_json(c.backend_state));
  clock.advance(c.age);
  EXPECT_EQ(run(daemon::refresh(*engine))->state, c.state);
  EXPECT_EQ(engine->signing_in(), c.attempt_after);
}

INSTANTIATE_TEST_SUITE_P(Refresh, AttemptTest, ::testing::ValuesIn(kAttempts),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RefreshTest, AnAttemptOutlivesAnUnreachableDaemon) {
  engine->begin_sign_in(clock.monotonic_now());
  // Twice the 600 s after which a refresh that reaches the daemon ends the attempt. Here the
  // status call fails, and the age alone must not end it.
  clock.advance(1200s);
  server->fail("/localapi/v0/status", 500, "busy");
  run(daemon::refresh(*engine));
  EXPECT_TRUE(engine->signing_in());
}

// The states are served one per refresh, in order; notices is the total expected after the last
// one.
struct ExpiredCase {
  const char* name;
  std::vector<std::string> states;  // "" for a failing status call
  std::size_t notices;
};

void PrintTo(const ExpiredCase& row, std::ostream* os) {
  *os << row.name;
}

// The notice needs Running in one refresh and NeedsLogin in the very next. A repeated NeedsLogin
// adds none, a failed refresh in between breaks the pair, and a first refresh has nothing before
// it.
const ExpiredCase kExpired[] = {
    {"connected_then_needs_login", {"Running", "NeedsLogin", "NeedsLogin"}, 1},
    {"through_unavailable", {"Running", "", "NeedsLogin"}, 0},
    {"first_refresh", {"NeedsLogin"}, 0},
};

class ExpiredTest : public EngineFixture, public ::testing::WithParamInterface<ExpiredCase> {};

TEST_P(ExpiredTest, SignInExpiredNotice) {
  for (const auto& state : GetParam().states) {
    // Failures stay in force until cleared, so the "" step would otherwise also fail the refresh
    // that follows it.
    server->clear_failures();
    if (state.empty()) {
      server->fail("/localapi/v0/status", 500, "down");
    } else {
      server->set_status(status_json(state));
    }
    run(daemon::refresh(*engine));
  }
  const Notice expired{"Vevodivo Networking sign-in expired",
                       "This device is no longer connected. Choose \"Sign in with Vevodivo "
                       "SSO\u2026\" in the Vevodivo menu to reconnect."};
  // Compares the complete list, so a notice of another kind fails the row too; a count of 0
  // expects an empty list.
  EXPECT_EQ(shell.notices, std::vector<Notice>(GetParam().notices, expired));
}

INSTANTIATE_TEST_SUITE_P(Refresh, ExpiredTest, ::testing::ValuesIn(kExpired),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RefreshTest, AConflictWhileDisconnectedIsOnlyShown) {
  server->set_status(status_json("Stopped"));
  // Makes the scripted pgrep exit with 0, which stands for a tailscaled process found.
  conflict_running(true);
  const auto snapshot = run(daemon::refresh(*engine));
  EXPECT_EQ(snapshot->conflict, "tailscaled");
  EXPECT_TRUE(shell.notices.empty());
  // Not taken as acted on: once connected, the same conflict switches the daemon off.
  server->set_status(status_json("Running"));
  run(daemon::refresh(*engine));
  EXPECT_EQ(shell.notices, (std::vector<Notice>{{"Vevodivo Networking disconnected", kConflict}}));
}

TEST_F(RefreshTest, AConflictWhileConnectedSwitchesOffOncePerAppearance) {
  server->set_status(status_json("Running"));
  conflict_running(true);
  run(daemon::refresh(*engine));
  EXPECT_EQ(shell.notices, (std::vector<Notice>{{"Vevodivo Networking disconnected", kConflict}}));
  EXPECT_EQ(engine->error(), kConflict);
  // The switch-off also leaves a wake signal behind; taking it here shows that it was raised.
  EXPECT_TRUE(engine->wake().try_take());
  // The switch-off is the last request, sent after the refresh has read the state that calls for
  // it.
  EXPECT_EQ(requests().back(),
            R"(PATCH /localapi/v0/prefs {"WantRunning":false,"WantRunningSet":true})");

  // The same conflict again: nothing more (the fake daemon keeps reporting Running).
  const auto sent = server->requests().size();
  run(daemon::refresh(*engine));
  // Two more requests are the usual status and preferences; a repeated switch-off would make it
  // three.
  EXPECT_EQ(server->requests().size(), sent + 2);
  EXPECT_EQ(shell.notices.size(), 1u);

  // Gone for one refresh, then back: switched off again.
  clock.advance(15s);
  conflict_running(false);
  run(daemon::refresh(*engine));
  clock.advance(15s);
  conflict_running(true);
  run(daemon::refresh(*engine));
  // On, off and on again are two appearances, hence two notices in all.
  EXPECT_EQ(shell.notices.size(), 2u);
}

// Starting counts as connected enough to be switched off. The refused request changes the notice's
// title and adds the reason in parentheses, while the engine's error stays the plain conflict
// text.
TEST_F(RefreshTest, AFailedSwitchOffSaysWhy) {
  server->set_status(status_json("Starting"));
  server->fail("/localapi/v0/prefs", 403, "nope");
  conflict_running(true);
  run(daemon::refresh(*engine));
  EXPECT_EQ(shell.notices,
            (std::vector<Notice>{{"Vevodivo Networking conflict",
                                  kConflict + " (" + std::string(daemon::PERMISSION_TEXT) + ")"}}));
  EXPECT_EQ(engine->error(), kConflict);
}

// Each character is escaped once: replacing & after < would turn &lt; into &amp;lt;. When the
// shell cannot show a notice, the reason goes to the log with the prefix "notification: ".
TEST_F(RefreshTest, NotificationBodiesAreEscapedAndFailuresLogged) {
  daemon::notify(*engine, "T", "<b>Tom & Jerry</b>");
  EXPECT_EQ(shell.notices, (std::vector<Notice>{{"T", "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"}}));
  shell.notification_failure = "no notification server";
  daemon::notify(*engine, "T", "B");
  EXPECT_EQ(shell.lines, (std::vector<std::string>{"notification: no notification server"}));
}

// The first argument orders the snapshots. Number 1 arrives after number 2, as it can when
// refreshes overlap, and is dropped: the tray is not rebuilt for it.
TEST_F(RefreshTest, AnOlderSnapshotIsNeverPublishedAfterANewerOne) {
  daemon::Snapshot newer;
  newer.version = "newer";
  daemon::Snapshot older;
  older.version = "older";
  engine->publish(2, newer, std::make_shared<const std::string>(daemon::to_json_text(newer)));
  engine->publish(1, older, std::make_shared<const std::string>(daemon::to_json_text(older)));
  ASSERT_EQ(shell.trays.size(), 1u);
  EXPECT_EQ(shell.trays[0].version, "newer");
}

// Overlapping refreshes on a pool of threads, as the application runs them: the lock-protected
// decisions hold (one switch-off, one expiry notice) and the screen ends on the stored snapshot.
TEST_F(RefreshTest, OverlappingRefreshesOnManyThreads) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal. The real
  // directory gives the key-expiry check a place to store its record.
  char pattern[] = "/tmp/rurored-refresh-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  shell.data_dir = dir / "io.vevodivo.rurored";
  auto status = status_json("Running");
  status["Self"]["KeyExpiry"] = "2027-01-20T08:00:00Z";  // five days after the virtual start
  server->set_status(status);
  conflict_running(true);

  constexpr int kRefreshes = 24;
  asio::io_context pool;
  std::atomic<int> finished = 0;
  for (int i = 0; i < kRefreshes; ++i) {
    // Spawned before a thread runs the pool: a thread that found no work would return from run()
    // at once.
    asio::co_spawn(pool, daemon::refresh(*engine),
                   [&](std::exception_ptr e, daemon::SharedSnapshot) {
                     EXPECT_FALSE(e);
                     ++finished;
                   });
  }
  // The four threads share one io_context, so a refresh may continue on another thread after each
  // wait. Each run() returns when no work is left, and after the joins the shell's lists can be
  // read without a lock.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { pool.run(); });
  for (auto& t : threads) t.join();

  EXPECT_EQ(finished, kRefreshes);
  const auto sent = requests();
  // All 24 refreshes see Running together with the conflict, since the fake daemon does not act on
  // the PATCH; still just one may send it.
  EXPECT_EQ(std::count(sent.begin(), sent.end(),
                       R"(PATCH /localapi/v0/prefs {"WantRunning":false,"WantRunningSet":true})"),
            1);
  std::vector<std::string> titles;
  for (const auto& notice : shell.notices) titles.push_back(notice.title);
  // Different refreshes may give the two notices, so their order is not fixed.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Vevodivo Networking disconnected",
                                              "Vevodivo Networking sign-in expires in 5 days"}));
  ASSERT_FALSE(shell.trays.empty());
  // Refreshes may finish in any order, but the last tray and the last event must both show the
  // snapshot the engine ended up with.
  EXPECT_EQ(shell.trays.back(), engine->snapshot());
  EXPECT_EQ(shell.events.back().second, daemon::to_json_text(engine->snapshot()));
  std::filesystem::remove_all(dir);
}

// Deadlines that fire while their exchange is busy on another thread: each call still ends in
// Timeout, and the side that loses the race is cancelled safely.
TEST_F(RefreshTest, DeadlinesFiringOnManyThreads) {
  constexpr int kRefreshes = 16;
  // The spaces after the JSON are still valid and lengthen the answer. Sent one byte at a time
  // with 1 ms between, they alone take some 400 ms, far beyond the longest deadline of 20 + 15 x 3
  // = 65 ms.
  const std::string answer = testd::encode_answer(
      200, status_json("Running").dump() + std::string(400, ' '), testd::Framing::length);
  // Two scripted answers for each refresh, enough for both its status and its preferences request.
  for (int i = 0; i < 2 * kRefreshes; ++i) {
    server->script(testd::pieces("/", testd::split_every(answer, 1), 1ms));
  }
  // Each refresh keeps a reference to its engine, so the pointers keep the addresses fixed while
  // the vector grows. Declared before the pool, the engines also outlive whatever coroutines the
  // pool still holds when it is destroyed.
  std::vector<std::unique_ptr<daemon::Daemon>> engines;
  asio::io_context pool;
  std::atomic<int> timed_out = 0;
  for (int i = 0; i < kRefreshes; ++i) {
    // Deadlines spread over the trickle, so they fire in the middle of reads.
    engines.push_back(
        std::make_unique<daemon::Daemon>(localapi::Client(server->socket_path(), 20ms + i * 3ms),
                                         shell, clock, probe, context.get_executor()));
    asio::co_spawn(
        pool, daemon::refresh(*engines.back()),
        [&](std::exception_ptr e, daemon::SharedSnapshot snapshot) {
          EXPECT_FALSE(e);
          // The snapshot is null if the refresh threw, hence the check before reading the error.
          // The counter is atomic because these handlers run on four threads.
          if (snapshot && snapshot->error == "Vevodivo Networking service did not answer in time") {
            ++timed_out;
          }
        });
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { pool.run(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(timed_out, kRefreshes);
}

}  // namespace
}  // namespace rurored
