// Preference actions: the outcome becomes the stored error, a refresh follows at once.
#include "engine_fixture.hpp"

#include "app/daemon/actions.hpp"
#include "app/daemon/texts.hpp"

namespace rurored {
namespace {

using engine_testing::EngineFixture;
using engine_testing::status_json;

using ActionsTest = EngineFixture;

TEST_F(ActionsTest, SuccessClearsTheStoredErrorAndRefreshes) {
  server->set_status(status_json("Running"));
  engine->set_error("an earlier failure");
  localapi::types::PrefsPatch patch;
  patch.route_all = true;
  auto outcome = run(engine->client().edit_prefs(patch));
  EXPECT_TRUE(run(daemon::act(*engine, std::move(outcome))));
  EXPECT_EQ(engine->snapshot().error, std::nullopt);
  EXPECT_TRUE(engine->snapshot().settings->acceptRoutes);
  // The preference read is the last request, so the refresh ran after the edit, and the snapshot's
  // acceptRoutes reflects the route_all just patched.
  EXPECT_EQ(requests().back(), "GET /localapi/v0/prefs");
}

TEST_F(ActionsTest, APermissionFailureIsReturnedStoredAndShown) {
  server->set_status(status_json("Running"));
  server->fail("/localapi/v0/logout", 403, "denied");
  auto outcome = run(engine->client().logout());
  const auto result = run(daemon::act(*engine, std::move(outcome)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), daemon::PERMISSION_TEXT);
  // Read from the snapshot after act returns, so the stored text has to outlive the refresh that
  // act makes.
  EXPECT_EQ(engine->snapshot().error, std::string(daemon::PERMISSION_TEXT));
}

TEST_F(ActionsTest, ConnectingIsRefusedWhileAConflictingClientRuns) {
  server->set_status(status_json("Stopped"));
  // Exit status 0 from pgrep means a match, so the probe sees a conflicting client.
  runner.exit_status = 0;
  (void)run(daemon::refresh(*engine));
  // Counting after this refresh lets the loop below look just at what set_running sends.
  const auto sent = server->requests().size();
  const auto result = run(daemon::set_running(*engine, true));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("tailscaled is running on this computer."));
  EXPECT_EQ(engine->snapshot().error, result.error());
  // Only the refresh's reads: no preference edit.
  for (std::size_t i = sent; i < server->requests().size(); ++i) {
    EXPECT_EQ(server->requests()[i].method, "GET");
  }
  // Disconnecting is never refused.
  EXPECT_TRUE(run(daemon::set_running(*engine, false)));
  // Searched for rather than taken from the back, because the refresh adds its reads after the
  // edit.
  EXPECT_NE(std::find(requests().begin(), requests().end(),
                      R"(PATCH /localapi/v0/prefs {"WantRunning":false,"WantRunningSet":true})"),
            requests().end());
}

TEST_F(ActionsTest, ConnectingSendsOneEditThenRefreshes) {
  server->set_status(status_json("Starting"));
  ASSERT_TRUE(run(daemon::set_running(*engine, true)));
  const auto sent = requests();
  // One edit and the two requests of the refresh; the edit at index 0 shows that the preferences
  // are read back after they changed.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], R"(PATCH /localapi/v0/prefs {"WantRunning":true,"WantRunningSet":true})");
  EXPECT_TRUE(engine->snapshot().settings->wantRunning);
}

}  // namespace
}  // namespace rurored
