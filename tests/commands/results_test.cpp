// What each command asks of the daemon and the desktop, and what it answers.
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "app/commands/notice.hpp"
#include "app/daemon/texts.hpp"
#include "command_fixture.hpp"

namespace rurored {
namespace {

using command_testing::CommandFixture;
using command_testing::json;
using command_testing::Outcome;
using command_testing::running_status;
using command_testing::snapshot_json;

// Runs commands through the fixture's answer() and checks both sides of each: what reached the
// test daemon or desktop, and the Outcome that came back, which is a JSON value or an error text.
// Commands that change something send one request, refresh the engine's snapshot and answer null;
// a failure is answered as text and also kept as the snapshot's error until a later success clears
// it. The tests therefore set the server's status, preferences or failures first, call answer(),
// then read server requests, engine snapshot and shell notices. Autostart tests work on real files
// under the fixture's config directory.
struct ChangeCase {
  std::string name = {};
  std::string command = {};
  json args = json::object();
  std::string want_change = {};  // the one request that changes something
  json want_patch = nullptr;     // members the PATCH body must carry
};
void PrintTo(const ChangeCase& row, std::ostream* os) {
  *os << row.name;
}

struct ChangeTest : CommandFixture, ::testing::WithParamInterface<ChangeCase> {};

// Takes the first recorded request as the change, so a command that read from the daemon before
// changing it would fail here.
TEST_P(ChangeTest, SendsOneChangeThenRefreshes) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  server->set_status(running_status());
  engine->set_error("an earlier failure");
  EXPECT_EQ(answer(c.command, c.args), Outcome(nullptr));

  const auto requests = server->requests();
  ASSERT_FALSE(requests.empty());
  const auto& change = requests.front();
  EXPECT_EQ(change.method + " " + change.target, c.want_change);
  // A null want_patch, as in the log_out row, means that the request body is not looked at.
  if (!c.want_patch.is_null()) {
    const auto body = json::parse(change.body);
    for (const auto& [key, value] : c.want_patch.items()) EXPECT_EQ(body[key], value) << key;
    // Nothing else is changed: the flags set are exactly those asked for.
    std::set<std::string> flags, want_flags;
    // Compares flag names as whole sets. For the exit_node row both must be AutoExitNodeSet,
    // ExitNodeIDSet and ExitNodeIPSet; a body that also carried RouteAllSet would pass the value
    // checks above but fail here.
    for (const auto& [key, value] : body.items()) {
      if (key.ends_with("Set")) flags.insert(key);
    }
    for (const auto& [key, value] : c.want_patch.items()) {
      if (key.ends_with("Set")) want_flags.insert(key);
    }
    EXPECT_EQ(flags, want_flags) << change.body;
  }
  // The refresh that followed read status and preferences, and cleared the stored error.
  EXPECT_EQ(changes().size(), 1u);
  // The clearing of the error alone would not show where it came from, so the status read is
  // looked for among the requests as well.
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const auto& r) { return r.target == "/localapi/v0/status"; }));
  EXPECT_EQ(engine->snapshot().error, std::nullopt);
}

// Rows without args send an empty object, while disconnect sends null, so both forms are covered
// for commands that take no arguments. The exit-node rows name ExitNodeIPSet and AutoExitNodeSet
// without values for those members, so just the flags are checked.
const ChangeCase CHANGE_CASES[] = {
    {.name = "accept_routes_on",
     .command = "set_accept_routes",
     .args = {{"on", true}},
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"RouteAll", true}, {"RouteAllSet", true}}},
    {.name = "magic_dns_off",
     .command = "set_magic_dns",
     .args = {{"on", false}},
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"CorpDNS", false}, {"CorpDNSSet", true}}},
    {.name = "unattended_on",
     .command = "set_unattended",
     .args = {{"on", true}},
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"ForceDaemon", true}, {"ForceDaemonSet", true}}},
    {.name = "exit_node",
     .command = "set_exit_node",
     .args = {{"id", "nodeid:peer-1"}},
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"ExitNodeID", "nodeid:peer-1"},
                    {"ExitNodeIDSet", true},
                    {"ExitNodeIPSet", true},
                    {"AutoExitNodeSet", true}}},
    // The empty id clears the exit node.
    {.name = "exit_node_cleared",
     .command = "set_exit_node",
     .args = {{"id", ""}},
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"ExitNodeID", ""},
                    {"ExitNodeIDSet", true},
                    {"ExitNodeIPSet", true},
                    {"AutoExitNodeSet", true}}},
    // Unknown members are ignored.
    {.name = "extra_member_ignored",
     .command = "set_accept_routes",
     .args = {{"on", false}, {"daemon", "x"}},
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"RouteAll", false}, {"RouteAllSet", true}}},
    {.name = "connect",
     .command = "rurored",
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"WantRunning", true}, {"WantRunningSet", true}}},
    {.name = "disconnect",
     .command = "disconnect",
     .args = nullptr,
     .want_change = "PATCH /localapi/v0/prefs",
     .want_patch = {{"WantRunning", false}, {"WantRunningSet", true}}},
    {.name = "log_out", .command = "log_out", .want_change = "POST /localapi/v0/logout"},
};
INSTANTIATE_TEST_SUITE_P(Commands, ChangeTest, ::testing::ValuesIn(CHANGE_CASES),
                         [](const auto& row) { return row.param.name; });

TEST_F(CommandFixture, RefreshAnswersTheNewSnapshot) {
  server->set_status(running_status());
  const auto outcome = answer("refresh", nullptr);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, snapshot_json(engine->snapshot()));
  EXPECT_EQ((*outcome)["state"], "connected");
  // Pins the number of snapshot members the page receives; adding or removing one means changing
  // this number too.
  EXPECT_EQ(outcome->size(), 15u);
  EXPECT_TRUE(changes().empty());
}

TEST_F(CommandFixture, GetSnapshotAnswersTheStoredOneWithoutAskingTheDaemon) {
  EXPECT_EQ(answer("get_snapshot"), Outcome(snapshot_json(daemon::initial_snapshot())));
  // Equality with the initial snapshot shows that nothing has refreshed the engine, and the zero
  // count that the command did not ask the daemon on its own.
  EXPECT_EQ(request_count(), 0u);
}

// The stored text itself, the same bytes the page's event carried: nothing is read back and
// written again on the way.
TEST_F(CommandFixture, SnapshotAnswersAreTheStoredTextItself) {
  server->set_status(running_status());
  const auto refreshed = invoke("refresh", nullptr);
  ASSERT_TRUE(refreshed->wait());
  const auto got = invoke("get_snapshot");
  ASSERT_TRUE(got->wait());
  const auto stored = engine->stored();
  ASSERT_EQ(got->texts().size(), 1u);
  // The text is compared as it is held, without dereferencing; the next check dereferences it and
  // compares its characters with a fresh serialization of the stored snapshot.
  EXPECT_EQ(got->texts()[0], stored.text);
  EXPECT_EQ(*stored.text, daemon::to_json_text(*stored.snapshot));
  ASSERT_EQ(refreshed->texts().size(), 1u);
  // The refresh answer still matches the text read later, because get_snapshot in between does not
  // replace what is stored.
  EXPECT_EQ(refreshed->texts()[0], stored.text);
  ASSERT_FALSE(shell.events.empty());
  EXPECT_EQ(shell.events.back().second, *stored.text);
}

struct SignInCase {
  std::string name = {};
  json args = {};
  bool want_reset = false;
};
void PrintTo(const SignInCase& row, std::ostream* os) {
  *os << row.name;
}

struct SignInTest : CommandFixture, ::testing::WithParamInterface<SignInCase> {};

// On a foreign control server only resetControl true goes ahead.
TEST_P(SignInTest, PassesTheResetFlag) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  // Starts from the server's own preferences and replaces just the control URL, so the foreign
  // address is the one thing that sets this setup apart.
  auto prefs = server->prefs();
  prefs["ControlURL"] = "https://headscale.example.com";
  server->set_prefs(prefs);
  server->set_login_url("https://ctl.vevodivo.net/a/123");

  const auto outcome = answer("sign_in", c.args);
  // Work may go on after the answer, so the runtime is drained before the requests are read;
  // otherwise a late login request could be missed in the cases that must not send one.
  desktop.drain_runtime();
  const auto sent = changes();
  const bool signed_in =
      std::find(sent.begin(), sent.end(), "POST /localapi/v0/login-interactive") != sent.end();
  if (c.want_reset) {
    EXPECT_EQ(outcome, Outcome(nullptr));
    EXPECT_TRUE(signed_in);
  } else {
    // error() may be read only when the Outcome holds no value, hence the fatal check before it.
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("foreign-control-url: ")) << outcome.error();
    EXPECT_FALSE(signed_in);
  }
}

// Missing, null and false all count as no reset, and end in the foreign-control-url error with no
// login request sent.
const SignInCase SIGN_IN_CASES[] = {
    {.name = "no_argument_object", .args = nullptr},
    {.name = "empty_object", .args = json::object()},
    {.name = "reset_null", .args = {{"resetControl", nullptr}}},
    {.name = "reset_false", .args = {{"resetControl", false}}},
    {.name = "reset_true", .args = {{"resetControl", true}}, .want_reset = true},
};
INSTANTIATE_TEST_SUITE_P(Arguments, SignInTest, ::testing::ValuesIn(SIGN_IN_CASES),
                         [](const auto& row) { return row.param.name; });

TEST_F(CommandFixture, AFailureIsStoredAndALaterSuccessClearsIt) {
  server->set_status(running_status());
  server->fail("/localapi/v0/prefs", 403, "denied");
  const auto refused = answer("set_accept_routes", {{"on", true}});
  EXPECT_EQ(refused, Outcome(std::unexpected(std::string(daemon::PERMISSION_TEXT))));
  EXPECT_EQ(engine->snapshot().error, std::string(daemon::PERMISSION_TEXT));
  EXPECT_EQ(answer("get_snapshot")->at("error"), daemon::PERMISSION_TEXT);

  server->clear_failures();
  // The stored error is not tied to the command that caused it: a successful set_magic_dns clears
  // what set_accept_routes left behind.
  EXPECT_EQ(answer("set_magic_dns", {{"on", true}}), Outcome(nullptr));
  EXPECT_EQ(engine->snapshot().error, std::nullopt);
  // An absent error is still a member of the answer, with the value null; at() would throw if the
  // key were left out.
  EXPECT_EQ(answer("get_snapshot")->at("error"), nullptr);
}

TEST_F(CommandFixture, LogOutFromAnUnreachableDaemon) {
  server.reset();  // the socket is gone
  const auto outcome = answer("log_out");
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().empty());
  // The same text goes two ways, to the caller and into the snapshot, and the snapshot's state
  // moves to Unavailable as well.
  EXPECT_EQ(engine->snapshot().error, outcome.error());
  EXPECT_EQ(engine->snapshot().state, daemon::ConnState::Unavailable);
}

// Signing out of a connected device leads to the state a sign-in expiry does; only the expiry
// gets the notice telling the user the device was signed out under them.
TEST_F(CommandFixture, SigningOutIsNoExpiredSignIn) {
  server->set_status(running_status());
  // The engine has to have seen the device connected first, or the later move to NeedsLogin would
  // not be a sign-out from a connected state.
  ASSERT_TRUE(answer("refresh"));
  EXPECT_EQ(answer("log_out"), Outcome(nullptr));
  EXPECT_EQ(engine->snapshot().state, daemon::ConnState::NeedsLogin);
  EXPECT_EQ(shell.notices.size(), 0u);

  // Once the sign-out is through, an expiry while connected is told as ever.
  server->set_status(running_status());
  // Brings the engine back to connected, so that the next refresh sees the step from running to
  // NeedsLogin that calls for the notice.
  ASSERT_TRUE(answer("refresh"));
  server->set_status(engine_testing::status_json("NeedsLogin"));
  ASSERT_TRUE(answer("refresh"));
  ASSERT_EQ(shell.notices.size(), 1u);
  EXPECT_EQ(shell.notices.front().title, daemon::SIGN_IN_EXPIRED_TITLE);
}

TEST_F(CommandFixture, RefreshFromAnUnreachableDaemonStillAnswersASnapshot) {
  server.reset();
  const auto outcome = answer("refresh");
  // Unlike log_out, refresh reports an unreachable daemon as a successful answer whose state says
  // so, which gives the page a snapshot to show.
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ((*outcome)["state"], "unavailable");
}

TEST_F(CommandFixture, NoticeIsTheSameElevenAsciiLines) {
  const auto first = answer("notice");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, json(std::string(commands::NOTICE_TEXT)));
  EXPECT_EQ(answer("notice"), first);
  const auto text = first->get<std::string>();
  // Eleven newlines, together with the check that the last character is one, make eleven complete
  // lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
  EXPECT_TRUE(text.ends_with("\n"));
  // The range 0x20 to 0x7E also rules out tabs and carriage returns. Bytes of 0x80 and above fail
  // whether char is signed (negative, below 0x20) or unsigned (not below 0x7F).
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
  EXPECT_NE(text.find("WireGuard"), std::string::npos);
  EXPECT_NE(text.find("BSD 3-Clause"), std::string::npos);
}

TEST_F(CommandFixture, OpenAdminOpensTheConsole) {
  EXPECT_EQ(answer("open_admin"), Outcome(nullptr));
  EXPECT_EQ(desktop.opened_urls, std::vector<std::string>{"https://vevodivo.net/admin"});
  desktop.open_failure = "no handler for https";
  EXPECT_EQ(answer("open_admin"), Outcome(std::unexpected(std::string("no handler for https"))));
}

TEST_F(CommandFixture, CopyTextWritesTheTextUnchanged) {
  // An empty text is a valid one to copy and still produces a write; blanks and the newline in the
  // next call must not be trimmed.
  EXPECT_EQ(answer("copy_text", {{"text", ""}}), Outcome(nullptr));
  EXPECT_EQ(answer("copy_text", {{"text", " 100.64.0.1\n"}}), Outcome(nullptr));
  EXPECT_EQ(desktop.clipboard, (std::vector<std::string>{"", " 100.64.0.1\n"}));
  desktop.copy_failure = "no clipboard";
  EXPECT_EQ(answer("copy_text", {{"text", "x"}}),
            Outcome(std::unexpected(std::string("no clipboard"))));
}

TEST_F(CommandFixture, SetAutostartAnswersTheStateReadBack) {
  EXPECT_EQ(answer("autostart_enabled"), Outcome(false));
  EXPECT_EQ(answer("set_autostart", {{"on", true}}), Outcome(true));
  EXPECT_TRUE(
      std::filesystem::exists(config.path() / "user/autostart/io.vevodivo.rurored.desktop"));
  EXPECT_EQ(answer("autostart_enabled"), Outcome(true));
  EXPECT_EQ(answer("set_autostart", {{"on", false}}), Outcome(false));
  EXPECT_EQ(answer("autostart_enabled"), Outcome(false));
}

TEST_F(CommandFixture, SetAutostartOverASystemEntryThatIsOn) {
  // No user entry exists here, so switching off cannot consist of removing one: the recorded
  // choice has to outweigh the system entry.
  autostart_testing::write_file(config.path() / "system/autostart/io.vevodivo.rurored.desktop",
                                "[Desktop Entry]\n");
  EXPECT_EQ(answer("autostart_enabled"), Outcome(true));
  EXPECT_EQ(answer("set_autostart", {{"on", false}}), Outcome(false));
  EXPECT_EQ(answer("set_autostart", {{"on", true}}), Outcome(true));
}

TEST_F(CommandFixture, SetAutostartAnswersTheWriteError) {
  // A plain file at this path makes it impossible to create directories below it, which Linux
  // reports as ENOTDIR, number 20.
  autostart_testing::write_file(config.path() / "user", "a file where the directory belongs");
  EXPECT_EQ(answer("set_autostart", {{"on", true}}),
            Outcome(std::unexpected(std::string("Not a directory (os error 20)"))));
}

TEST_F(CommandFixture, AutostartWithoutAHome) {
  ::unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The value is copied into a string because the pointer from getenv() may no longer be valid
  // once the variable is unset.
  const std::optional<std::string> saved = home ? std::optional<std::string>(home) : std::nullopt;
  ::unsetenv("HOME");
  const auto enabled = answer("autostart_enabled");
  const auto set = answer("set_autostart", {{"on", true}});
  // HOME is put back before the results are checked, so other tests in the process find it as it
  // was.
  if (saved) ::setenv("HOME", saved->c_str(), 1);
  EXPECT_EQ(enabled, Outcome(std::unexpected(std::string("HOME is not set"))));
  EXPECT_EQ(set, Outcome(std::unexpected(std::string("HOME is not set"))));
}

}  // namespace
}  // namespace rurored
