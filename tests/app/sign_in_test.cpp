// Sign-in paths to the requests the daemon receives, in order, and what the caller is told.
#include "engine_fixture.hpp"

#include <cctype>

#include "app/daemon/refresh.hpp"
#include "app/daemon/sign_in.hpp"
#include "app/daemon/texts.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;
using engine_testing::EngineFixture;
using engine_testing::status_json;

const std::string kPrefsGet = "GET /localapi/v0/prefs";
const std::string kLogin = "POST /localapi/v0/login-interactive";
// The switch's start request: the daemon's preferences with our server, every other member kept.
const std::string kSwitchStart =
    R"(POST /localapi/v0/start {"UpdatePrefs":{"AdvertiseTags":null,"ControlURL":"https://ctl.vevodivo.net","RouteAll":true,"WantRunning":true}})";

// An upstream default control URL in capitals with a trailing slash: still a default.
std::string shouted_upstream_url() {
  std::string url(daemon::UPSTREAM_CONTROL_URLS[0]);
  for (char& c : url) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return url + "/";
}

struct SignInCase {
  const char* name;
  nlohmann::json prefs;
  bool reset_control;
  std::vector<std::pair<std::string, int>> failures = {};  // path, status ("nope" as error)
  std::vector<std::string> requests;
  std::optional<std::string> error;  // none: success
  bool attempt;
};

const nlohmann::json kForeign = {{"ControlURL", "https://other.example/  "},
                                 {"WantRunning", true},
                                 {"AdvertiseTags", nullptr},
                                 {"RouteAll", true}};
const std::string kForeignRefusal =
    "foreign-control-url: This device is set to use the coordination server "
    "https://other.example/  , not Vevodivo Networking (https://ctl.vevodivo.net). Open Vevodivo "
    "Rurored and choose \"Switch to Vevodivo Networking\" to sign in.";

const SignInCase kCases[] = {
    // Nothing to change: the daemon hears only the read and the login.
    {.name = "default_ready",
     .prefs = {{"ControlURL", "https://ctl.vevodivo.net"}, {"WantRunning", true}},
     .reset_control = false,
     .requests = {kPrefsGet, kLogin},
     .error = std::nullopt,
     .attempt = true},
    {.name = "empty_url_stopped",
     .prefs = {{"ControlURL", ""}, {"WantRunning", false}},
     .reset_control = false,
     .requests =
         {kPrefsGet,
          R"(PATCH /localapi/v0/prefs {"ControlURL":"https://ctl.vevodivo.net","ControlURLSet":true,"WantRunning":true,"WantRunningSet":true})",
          kLogin},
     .error = std::nullopt,
     .attempt = true},
    // "/" is a default URL but not an empty one.
    {.name = "slash_url",
     .prefs = {{"ControlURL", "/"}, {"WantRunning", true}},
     .reset_control = false,
     .requests = {kPrefsGet, kLogin},
     .error = std::nullopt,
     .attempt = true},
    {.name = "upstream_default",
     .prefs = {{"ControlURL", shouted_upstream_url()}, {"WantRunning", false}},
     .reset_control = false,
     .requests = {kPrefsGet,
                  R"(PATCH /localapi/v0/prefs {"WantRunning":true,"WantRunningSet":true})", kLogin},
     .error = std::nullopt,
     .attempt = true},
    {.name = "foreign_refused",
     .prefs = kForeign,
     .reset_control = false,
     .requests = {kPrefsGet},
     .error = kForeignRefusal,
     .attempt = false},
    // The switch keeps every other member, nulls included.
    {.name = "foreign_switch",
     .prefs = kForeign,
     .reset_control = true,
     .requests = {kPrefsGet, "POST /localapi/v0/logout", kPrefsGet, kSwitchStart, kLogin},
     .error = std::nullopt,
     .attempt = true},
    // A failed sign-out does not stop the switch.
    {.name = "switch_logout_fails",
     .prefs = kForeign,
     .reset_control = true,
     .failures = {{"/localapi/v0/logout", 500}},
     .requests = {kPrefsGet, "POST /localapi/v0/logout", kPrefsGet, kSwitchStart, kLogin},
     .error = std::nullopt,
     .attempt = true},
    {.name = "switch_start_fails",
     .prefs = kForeign,
     .reset_control = true,
     .failures = {{"/localapi/v0/start", 500}},
     .requests = {kPrefsGet, "POST /localapi/v0/logout", kPrefsGet, kSwitchStart},
     .error = "Vevodivo Networking service error 500: nope",
     .attempt = false},
    {.name = "prefs_fail",
     .prefs = kForeign,
     .reset_control = true,
     .failures = {{"/localapi/v0/prefs", 500}},
     .requests = {kPrefsGet},
     .error = "Vevodivo Networking service error 500: nope",
     .attempt = false},
    {.name = "default_patch_fails",
     .prefs = {{"ControlURL", ""}, {"WantRunning", true}},
     .reset_control = false,
     .failures = {{"/localapi/v0/prefs", 403}},
     .requests = {kPrefsGet},
     .error = std::string(daemon::PERMISSION_TEXT),
     .attempt = false},
    {.name = "login_refused",
     .prefs = {{"ControlURL", ""}, {"WantRunning", true}},
     .reset_control = false,
     .failures = {{"/localapi/v0/login-interactive", 403}},
     .requests =
         {kPrefsGet,
          R"(PATCH /localapi/v0/prefs {"ControlURL":"https://ctl.vevodivo.net","ControlURLSet":true})",
          kLogin},
     .error = std::string(daemon::PERMISSION_TEXT),
     .attempt = false},
};

void PrintTo(const SignInCase& c, std::ostream* os) {
  *os << c.name;
}

class SignInTest : public EngineFixture, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SignInTest, RequestsAndResult) {
  const SignInCase& c = GetParam();
  server->set_prefs(c.prefs);
  for (const auto& [path, status] : c.failures) server->fail(path, status, "nope");
  engine->set_error("stale");
  const auto result = run(daemon::sign_in(*engine, c.reset_control));
  EXPECT_EQ(requests(), c.requests);
  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
  } else {
    EXPECT_TRUE(result) << result.error();
  }
  EXPECT_EQ(engine->signing_in(), c.attempt);
}

INSTANTIATE_TEST_SUITE_P(SignIn, SignInTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

using SignInFlow = EngineFixture;

TEST_F(SignInFlow, AConflictRefusesBeforeAnyRequest) {
  runner.exit_status = 0;
  run(daemon::refresh(*engine));
  const auto sent = server->requests().size();
  const auto result = run(daemon::sign_in(*engine, false));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("tailscaled is running on this computer."));
  EXPECT_EQ(server->requests().size(), sent);
}

TEST_F(SignInFlow, PreferencesThatAreNotAnObjectAreAnErrorNotACrash) {
  server->set_prefs(kForeign);
  // The typed read answers from state; the generic read of the switch gets an array.
  server->script(testd::framed("/localapi/v0/prefs", testd::Framing::length));
  server->script(
      testd::raw("/localapi/v0/prefs", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n[1]"));
  const auto result = run(daemon::sign_in(*engine, true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), daemon::PREFS_NOT_AN_OBJECT_TEXT);
  EXPECT_EQ(requests(),
            (std::vector<std::string>{kPrefsGet, "POST /localapi/v0/logout", kPrefsGet}));
  EXPECT_FALSE(engine->signing_in());
}

TEST_F(SignInFlow, StartingRecordsTheAttemptClearsTheErrorAndWakes) {
  server->set_status(status_json("Running"));
  run(daemon::refresh(*engine));
  (void)engine->wake().try_take();
  engine->set_error("old");
  ASSERT_TRUE(run(daemon::sign_in(*engine, false)));
  EXPECT_TRUE(engine->wake().try_take());
  EXPECT_TRUE(engine->awaiting_login_url());
  EXPECT_FALSE(engine->error());
  // Started while connected: a re-authentication, which a running daemon does not end.
  run(daemon::refresh(*engine));
  EXPECT_TRUE(engine->signing_in());
}

// The switch signs a connected device out before it starts the daemon again; a refresh that lands
// in between sees what an expired sign-in looks like, but nothing expired.
TEST_F(SignInFlow, TheSwitchsSignOutIsNoExpiredSignIn) {
  server->set_status(status_json("Running"));
  run(daemon::refresh(*engine));
  server->set_prefs(kForeign);
  server->script(testd::silent("/localapi/v0/start"));
  std::optional<std::expected<void, std::string>> switched;
  asio::co_spawn(context, daemon::sign_in(*engine, true),
                 [&](std::exception_ptr, std::expected<void, std::string> r) { switched = r; });
  context.restart();
  for (int spin = 0; spin < 400 && server->held() == 0; ++spin) context.run_for(5ms);
  ASSERT_EQ(server->held(), 1u);

  EXPECT_EQ(run(daemon::refresh(*engine))->state, daemon::ConnState::NeedsLogin);
  server->release_held();
  context.restart();
  while (!switched) context.run_one();
  EXPECT_FALSE(*switched);  // the start was cut off
  EXPECT_EQ(shell.notices.size(), 0u);

  // An expiry after it is told as ever.
  server->set_status(status_json("Running"));
  run(daemon::refresh(*engine));
  server->set_status(status_json("NeedsLogin"));
  run(daemon::refresh(*engine));
  ASSERT_EQ(shell.notices.size(), 1u);
  EXPECT_EQ(shell.notices.front().title, daemon::SIGN_IN_EXPIRED_TITLE);
}

// A switch whose start fails leaves the device signed out; the refresh after it, with none in
// between, is still no expired sign-in.
TEST_F(SignInFlow, AFailedSwitchsSignOutIsNoExpiredSignIn) {
  server->set_status(status_json("Running"));
  run(daemon::refresh(*engine));
  server->set_prefs(kForeign);
  server->fail("/localapi/v0/start", 500, "nope");
  ASSERT_FALSE(run(daemon::sign_in(*engine, true)));
  EXPECT_EQ(run(daemon::refresh(*engine))->state, daemon::ConnState::NeedsLogin);
  EXPECT_EQ(shell.notices.size(), 0u);
}

// Drives virtual time a second at a time, letting the poller's requests complete in between.
void poll_seconds(EngineFixture& f, int seconds) {
  for (int i = 0; i < seconds; ++i) {
    const auto before = f.server->requests().size();
    f.clock.advance(1s);
    if (f.server->wait_for_requests(before + 1, 200ms)) {
      for (int spin = 0; spin < 100 && f.context.run_for(5ms) > 0;) ++spin;
    }
  }
}

TEST_F(SignInFlow, ThePollerOpensTheLoginUrlOnce) {
  server->set_prefs({{"ControlURL", ""}, {"WantRunning", true}});
  server->set_login_url("https://login.vevodivo.net/a/1");
  ASSERT_TRUE(run(daemon::sign_in(*engine, false)));
  poll_seconds(*this, 3);
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://login.vevodivo.net/a/1"}));
  // The same URL from the stream later is not opened again.
  daemon::open_login_url(*engine, "https://login.vevodivo.net/a/1");
  EXPECT_EQ(shell.opened.size(), 1u);
  // A new attempt opens even the same URL again.
  ASSERT_TRUE(run(daemon::sign_in(*engine, false)));
  daemon::open_login_url(*engine, "https://login.vevodivo.net/a/1");
  EXPECT_EQ(shell.opened.size(), 2u);
}

TEST_F(SignInFlow, ThePollerGivesUpAfterTwentyTries) {
  server->set_prefs({{"ControlURL", ""}, {"WantRunning", true}});
  ASSERT_TRUE(run(daemon::sign_in(*engine, false)));
  const auto before = server->requests().size();
  poll_seconds(*this, 25);
  EXPECT_EQ(server->requests().size(), before + 20);
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_TRUE(engine->signing_in());
}

TEST_F(SignInFlow, OnlyWebUrlsAreOpenedAndTheUrlStaysSecret) {
  engine->begin_sign_in(clock.monotonic_now());
  daemon::open_login_url(*engine, "HTTPS://login.vevodivo.net/x");
  daemon::open_login_url(*engine, "javascript:alert(1)");
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(shell.lines, (std::vector<std::string>(2, "ignoring non-web login URL")));

  shell.open_failure = "cannot launch a browser for https://login.vevodivo.net/secret";
  daemon::open_login_url(*engine, "https://login.vevodivo.net/secret");
  const auto error = engine->error();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Could not open the sign-in page: cannot launch a browser for "));
  EXPECT_EQ(error->find("secret"), std::string::npos);
  EXPECT_TRUE(engine->wake().try_take());
  for (const auto& line : shell.lines) EXPECT_EQ(line.find("secret"), std::string::npos);
  // Recorded as opened: not tried again.
  daemon::open_login_url(*engine, "https://login.vevodivo.net/secret");
  EXPECT_EQ(shell.opened.size(), 1u);
}

}  // namespace
}  // namespace rurored
