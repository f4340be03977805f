/*
 * Sends commands through a CommandRouter and checks the one answer that comes back, along with
 * whether the application's handler ran. An application command from a local page goes on to the
 * handler, while plugin commands are weighed against a small grant and answered by the router
 * itself. The table varies command, arguments, caller and handler behaviour. A separate test
 * follows an event: emitted after a page load starts, it waits in the hub and is dispatched once a
 * listen command is routed.
 */
#include "shell/command_router.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/recording_desktop.hpp"

namespace rurored::shell {
namespace {

const Caller kOwnPage{.local = true, .window = "main"};
// Differs from kOwnPage in origin alone, so a refusal comes from the page not being local.
const Caller kRemotePage{.local = false, .window = "main"};
// Differs from kOwnPage in window alone: get_snapshot is still served, but plugin:event|listen is
// refused.
const Caller kOtherWindow{.local = true, .window = "probe"};

// The packaged grant in small: four shell commands, local page in window "main" only.
std::shared_ptr<const Authority> small_grant() {
  ResolvedPermissions permissions;
  // plugin:app|name is granted although the router does not serve it, which keeps "not found"
  // apart from "not allowed by ACL".
  for (const char* command :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:app|version", "plugin:app|name"}) {
    permissions.allowed[command] = {Grant{.local = true, .windows = {"main"}}};
  }
  return std::make_shared<const Authority>(std::move(permissions));
}

// What the test's handler does: reply and return true, return false for a name it does not know,
// throw, or take the reply and let it go unanswered.
enum class Handler { answers, unknown, throws, drops };

struct RouteCase {
  std::string name;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  Caller caller = kOwnPage;
  Handler handler = Handler::answers;
  std::expected<nlohmann::json, std::string> want;
  // False means the router must settle the command without the handler, as for refused commands
  // and the plugin commands.
  bool want_handler_called = false;
};

const RouteCase kRouteCases[] = {
    {.name = "app_command_from_own_page",
     .command = "get_snapshot",
     .want = "handled",
     .want_handler_called = true},
    // Application commands are open to our own page in any window.
    {.name = "app_command_other_window",
     .command = "get_snapshot",
     .caller = kOtherWindow,
     .want = "handled",
     .want_handler_called = true},
    {.name = "unknown_app_command",
     .command = "format_disk",
     .handler = Handler::unknown,
     .want = std::unexpected("Command format_disk not found"),
     .want_handler_called = true},
    // A remote page is looked up in the table, which holds no application command.
    {.name = "app_command_from_remote_page",
     .command = "get_snapshot",
     .caller = kRemotePage,
     .want = std::unexpected("Command get_snapshot not allowed by ACL")},
    {.name = "version", .command = "plugin:app|version", .want = "0.1.6"},
    {.name = "version_from_remote_page",
     .command = "plugin:app|version",
     .caller = kRemotePage,
     .want = std::unexpected("Command plugin:app|version not allowed by ACL")},
    {.name = "shell_command_other_window",
     .command = "plugin:event|listen",
     .caller = kOtherWindow,
     .want = std::unexpected("Command plugin:event|listen not allowed by ACL")},
    {.name = "shell_command_outside_grant",
     .command = "plugin:window|show",
     .want = std::unexpected("Command plugin:window|show not allowed by ACL")},
    // Granted, but the shell does not serve it.
    {.name = "granted_not_served",
     .command = "plugin:app|name",
     .want = std::unexpected("Command plugin:app|name not found")},
    {.name = "listen",
     .command = "plugin:event|listen",
     .args = {{"event", "status-changed"}, {"handler", 4}},
     .want = 1},
    {.name = "listen_without_handler",
     .command = "plugin:event|listen",
     .args = {{"event", "status-changed"}},
     .want = std::unexpected("invalid argument `handler` of command `plugin:event|listen`: "
                             "expected a non-negative integer")},
    // 2^53 - 1 is the largest id a dispatch hands back to the page as the same number.
    {.name = "listen_largest_exact_handler",
     .command = "plugin:event|listen",
     .args = {{"event", "status-changed"}, {"handler", 9007199254740991ULL}},
     .want = 1},
    // The page would get 2^53 back for 2^53 + 1: refused rather than never delivered.
    {.name = "listen_handler_past_exact",
     .command = "plugin:event|listen",
     .args = {{"event", "status-changed"}, {"handler", 9007199254740993ULL}},
     .want = std::unexpected("invalid argument `handler` of command `plugin:event|listen`: "
                             "expected an integer of at most 2^53 - 1")},
    // Above 2^63 - 1 a JSON integer reads as unsigned only; it is large, not negative.
    {.name = "listen_handler_past_signed",
     .command = "plugin:event|listen",
     .args = {{"event", "status-changed"}, {"handler", 18446744073709551615ULL}},
     .want = std::unexpected("invalid argument `handler` of command `plugin:event|listen`: "
                             "expected an integer of at most 2^53 - 1")},
    {.name = "listen_negative_handler",
     .command = "plugin:event|listen",
     .args = {{"event", "status-changed"}, {"handler", -1}},
     .want = std::unexpected("invalid argument `handler` of command `plugin:event|listen`: "
                             "expected a non-negative integer")},
    {.name = "listen_to_a_number",
     .command = "plugin:event|listen",
     .args = {{"event", 5}, {"handler", 4}},
     .want = std::unexpected("invalid argument `event` of command `plugin:event|listen`: "
                             "expected a string, got a number")},
    {.name = "unlisten_unknown_id",
     .command = "plugin:event|unlisten",
     .args = {{"event", "status-changed"}, {"eventId", 99}},
     .want = nullptr},
    {.name = "handler_throws",
     .command = "refresh",
     .handler = Handler::throws,
     .want = std::unexpected("command refresh failed: boom"),
     .want_handler_called = true},
    // A handler that keeps the reply and drops it still answers once.
    {.name = "handler_drops_reply",
     .command = "refresh",
     .handler = Handler::drops,
     .want = std::unexpected("command ended without an answer"),
     .want_handler_called = true},
};

class Route : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Route, AnswersOnce) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  testing::RecordingDesktop desktop;
  bool called = false;
  // Returning true claims the command. After false the router answers itself, so format_disk gives
  // "Command format_disk not found".
  CommandHandler handler = [&](Desktop&, Invocation& invocation) {
    called = true;
    switch (c.handler) {
      case Handler::answers:
        invocation.reply.ok("handled");
        return true;
      case Handler::unknown:
        return false;
      case Handler::throws:
        // Leaves the reply unanswered; the router must catch this and answer "command refresh
        // failed: boom".
        throw std::runtime_error("boom");
      case Handler::drops: {
        // Taken out of the invocation and destroyed on leaving this block, so the error must come
        // from the end of the reply's own life, not from the router.
        Reply dropped = std::move(invocation.reply);
        return true;
      }
    }
    return false;
  };
  CommandRouter router(small_grant(), "0.1.6", handler);
  // A new hub for each row, so the first subscription gets event id 1, the answer the successful
  // listen rows want.
  EventHub events;
  // A count rather than a flag, so that a second answer to the same command fails the test too.
  int answers = 0;
  // Starts out as JSON null, which is also what unlisten_unknown_id wants; there the count of
  // answers is what shows that a reply came.
  std::expected<nlohmann::json, std::string> got;
  Invocation invocation{.name = c.command,
                        .args = c.args,
                        .reply = Reply([&](std::expected<Value, std::string> outcome) {
                          ++answers;
                          if (outcome) {
                            got = std::get<nlohmann::json>(std::move(*outcome));
                          } else {
                            got = std::unexpected(std::move(outcome.error()));
                          }
                        })};
  router.route(desktop, std::move(invocation), c.caller, events, [](const Dispatch&) {});
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(called, c.want_handler_called);
}

INSTANTIATE_TEST_SUITE_P(Table, Route, ::testing::ValuesIn(kRouteCases),
                         [](const auto& row) { return row.param.name; });

TEST(RouteListen, DeliversQueuedEmissionsToTheNewSubscription) {
  testing::RecordingDesktop desktop;
  // An empty handler is enough, since the router answers listen without calling it.
  CommandRouter router(small_grant(), "0.1.6", {});
  EventHub events;
  // Without a load under way the hub drops emissions, and nothing would be queued for the listen
  // below.
  events.load_started();
  (void)events.emit("status-changed", JsonText(std::string(R"({"state":"connected"})")));
  std::vector<Dispatch> dispatches;
  // Subscribing releases the queued emission, and the router hands it to the callback in the last
  // argument. The reply is ignored because the dispatches are what counts here.
  router.route(desktop,
               {.name = "plugin:event|listen",
                .args = {{"event", "status-changed"}, {"handler", 7}},
                .reply = Reply([](auto) {})},
               kOwnPage, events, [&](const Dispatch& d) { dispatches.push_back(d); });
  ASSERT_EQ(dispatches.size(), 1u);
  EXPECT_EQ(dispatches[0].handler, 7u);
  // Compared as text, not as parsed JSON: the emitted characters must arrive unchanged.
  EXPECT_EQ(*dispatches[0].payload.text, R"({"state":"connected"})");
}

}  // namespace
}  // namespace rurored::shell
