// How the handler takes a call: the names it knows, strict arguments, where and when it answers.
#include <gmock/gmock.h>

#include "command_fixture.hpp"

namespace rurored {
namespace {

using command_testing::CommandFixture;
using command_testing::json;
using ::testing::HasSubstr;

// Sends commands through the fixture's invoke() and checks how the handler takes them: which names
// it accepts, how it refuses bad arguments, and when and on which thread it answers. Each test
// gets a Call back, reads whether it was handled, waits for its outcome or counts its answers. A
// count taken straight after invoke() shows an inline answer, while one taken after wait() and
// drain_runtime() shows that no second answer followed. The daemon is a scripted server, prepared
// before the commands are invoked. A command has to be listed in this table for the answered-once
// test to reach it.
constexpr std::string_view COMMAND_NAMES[] = {
    "get_snapshot",  "refresh",           "sign_in",       "rurored",
    "disconnect",    "log_out",           "set_exit_node", "set_accept_routes",
    "set_magic_dns", "set_unattended",    "open_admin",    "copy_text",
    "notice",        "autostart_enabled", "set_autostart"};

struct NameCase {
  std::string name = {};
  std::string command = {};
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase.
void PrintTo(const NameCase& row, std::ostream* os) {
  *os << row.name;
}

struct UnknownNameTest : CommandFixture, ::testing::WithParamInterface<NameCase> {};

TEST_P(UnknownNameTest, IsLeftToTheShell) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const auto call = invoke(c.command);
  // The handler has to decline without using up the call, because the not-found answer expected
  // below is given by the shell.
  EXPECT_FALSE(call->handled);
  EXPECT_TRUE(call->untouched);
  EXPECT_EQ(call->wait(), std::unexpected("Command " + c.command + " not found"));
  // wait() returns at the first answer, so the runtime is drained before counting to let a late
  // second one show up.
  desktop.drain_runtime();
  EXPECT_EQ(call->count(), 1u);
  EXPECT_EQ(request_count(), 0u);
}

// Names are compared as exact strings, length included. The NUL row passes the length 7 because a
// string built from the literal alone would stop at the NUL and give the valid name "notice".
const NameCase UNKNOWN_NAMES[] = {
    {.name = "letter_case", .command = "Get_snapshot"},
    {.name = "all_capitals", .command = "REFRESH"},
    {.name = "trailing_blank", .command = "refresh "},
    {.name = "leading_blank", .command = " notice"},
    {.name = "extra_letter", .command = "log_outs"},
    {.name = "prefix", .command = "set_"},
    {.name = "empty", .command = ""},
    {.name = "trailing_nul", .command = std::string("notice\0", 7)},
    {.name = "shell_command", .command = "plugin:app|version"},
    {.name = "camel_case", .command = "setExitNode"},
};
// The row's name becomes part of the test name, where GoogleTest accepts just letters, digits and
// underscores; a command such as "plugin:app|version" could not be used there.
INSTANTIATE_TEST_SUITE_P(Names, UnknownNameTest, ::testing::ValuesIn(UNKNOWN_NAMES),
                         [](const auto& row) { return row.param.name; });

TEST_F(CommandFixture, EveryCommandNameIsHandledAndAnsweredOnce) {
  server->set_status(command_testing::running_status());
  std::vector<std::shared_ptr<command_testing::Call>> calls;
  for (const auto name : COMMAND_NAMES) calls.push_back(invoke(std::string(name)));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(COMMAND_NAMES[i]);
    EXPECT_TRUE(calls[i]->handled);
    // The optional says that an answer came, not that the command succeeded: set_exit_node,
    // invoked here without its id, is answered with an error and still passes.
    EXPECT_TRUE(calls[i]->wait().has_value());
  }
  desktop.drain_runtime();
  for (const auto& call : calls) EXPECT_EQ(call->count(), 1u);
}

struct ArgumentCase {
  std::string name = {};
  std::string command = {};
  json args = {};  // null: the page sent no argument object
  std::string key = {};
};
void PrintTo(const ArgumentCase& row, std::ostream* os) {
  *os << row.name;
}

struct ArgumentErrorTest : CommandFixture, ::testing::WithParamInterface<ArgumentCase> {};

// Refused by the shell's decoding: the body never runs and nothing reaches the daemon.
TEST_P(ArgumentErrorTest, NamesTheKeyAndTheCommand) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  // A marker for the snapshot check below: setting the error must not by itself alter the
  // snapshot.
  engine->set_error("an earlier failure");
  const auto call = invoke(c.command, c.args);
  EXPECT_TRUE(call->handled);
  const auto outcome = call->wait();
  // Two layers are unwrapped in turn: the optional must hold an answer, and the expected inside it
  // must hold an error, or reading error() would be undefined.
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_THAT(outcome->error(), HasSubstr("`" + c.key + "`"));
  EXPECT_THAT(outcome->error(), HasSubstr("`" + c.command + "`"));
  desktop.drain_runtime();
  EXPECT_EQ(call->count(), 1u);
  EXPECT_EQ(request_count(), 0u);
  EXPECT_EQ(engine->snapshot().error, std::nullopt);  // no refresh ran either
  EXPECT_TRUE(desktop.clipboard.empty());
}

// A braced list of pairs builds a JSON object, but empty braces build null, so the rows that need
// an empty object spell out json::object().
const ArgumentCase ARGUMENT_CASES[] = {
    {.name = "bool_missing", .command = "set_accept_routes", .args = json::object(), .key = "on"},
    {.name = "bool_absent_object", .command = "set_magic_dns", .args = nullptr, .key = "on"},
    {.name = "bool_number", .command = "set_accept_routes", .args = {{"on", 1}}, .key = "on"},
    {.name = "bool_string", .command = "set_unattended", .args = {{"on", "true"}}, .key = "on"},
    {.name = "bool_null", .command = "set_magic_dns", .args = {{"on", nullptr}}, .key = "on"},
    {.name = "bool_array", .command = "set_unattended", .args = {{"on", {true}}}, .key = "on"},
    // Keys are matched exactly too.
    {.name = "key_letter_case",
     .command = "set_accept_routes",
     .args = {{"On", true}},
     .key = "on"},
    {.name = "text_missing", .command = "set_exit_node", .args = json::object(), .key = "id"},
    {.name = "text_number", .command = "set_exit_node", .args = {{"id", 5}}, .key = "id"},
    {.name = "text_null", .command = "set_exit_node", .args = {{"id", nullptr}}, .key = "id"},
    {.name = "text_object", .command = "copy_text", .args = {{"text", {{"a", 1}}}}, .key = "text"},
    {.name = "text_absent_object", .command = "copy_text", .args = nullptr, .key = "text"},
    {.name = "optional_string",
     .command = "sign_in",
     .args = {{"resetControl", "true"}},
     .key = "resetControl"},
    {.name = "optional_number",
     .command = "sign_in",
     .args = {{"resetControl", 0}},
     .key = "resetControl"},
    {.name = "arguments_not_an_object",
     .command = "set_accept_routes",
     .args = json::array({true}),
     .key = "on"},
    {.name = "autostart_string",
     .command = "set_autostart",
     .args = {{"on", "false"}},
     .key = "on"},
};
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentErrorTest, ::testing::ValuesIn(ARGUMENT_CASES),
                         [](const auto& row) { return row.param.name; });

TEST_F(CommandFixture, InlineCommandsAnswerWithinTheCallOnTheMainThread) {
  for (const auto name : {"get_snapshot", "notice", "open_admin", "copy_text"}) {
    SCOPED_TRACE(name);
    // The text argument is there for copy_text; the other three commands take the same object and
    // ignore it.
    const auto call = invoke(name, {{"text", "x"}});
    ASSERT_EQ(call->count(), 1u);
    EXPECT_EQ(call->thread(), std::this_thread::get_id());
  }
}

TEST_F(CommandFixture, TaskCommandsAnswerFromTheRuntime) {
  server->set_status(command_testing::running_status());
  const auto call = invoke("refresh");
  ASSERT_TRUE(call->wait());
  EXPECT_NE(call->thread(), std::this_thread::get_id());
}

TEST_F(CommandFixture, InlineCommandsDoNotWaitForASilentDaemon) {
  // One silent reply for each request expected to hang: disconnect stops at its PATCH, before its
  // own refresh can start, and refresh accounts for the other two with its reads of status and
  // preferences.
  for (int i = 0; i < 3; ++i) server->script(testd::silent(""));
  const auto refresh = invoke("refresh");
  const auto disconnect = invoke("disconnect");
  // Without this wait the inline commands might run before the daemon is blocking anything, and
  // the test would prove nothing.
  ASSERT_TRUE(server->wait_for_held(3, std::chrono::seconds(10)));

  for (const auto name : {"get_snapshot", "notice", "open_admin", "autostart_enabled"}) {
    SCOPED_TRACE(name);
    const auto call = invoke(name);
    EXPECT_EQ(call->count(), 1u);
  }
  const auto copy = invoke("copy_text", {{"text", "100.64.0.1"}});
  EXPECT_EQ(copy->count(), 1u);
  // Still unanswered at this point, which shows that the inline answers above overtook both tasks
  // and did not follow them.
  EXPECT_EQ(refresh->count(), 0u);
  EXPECT_EQ(disconnect->count(), 0u);

  server->release_held();
  ASSERT_TRUE(refresh->wait());
  ASSERT_TRUE(disconnect->wait());
  desktop.drain_runtime();
  EXPECT_EQ(refresh->count(), 1u);
  EXPECT_EQ(disconnect->count(), 1u);
}

TEST_F(CommandFixture, SeveralCommandsAtOnceAreEachAnsweredOnce) {
  server->set_status(command_testing::running_status());
  std::vector<std::shared_ptr<command_testing::Call>> calls;
  for (int round = 0; round < 5; ++round) {
    calls.push_back(invoke("refresh"));
    // True in rounds 0, 2 and 4, false in rounds 1 and 3, so the five rounds of overlapping calls
    // ask for changing values.
    calls.push_back(invoke("set_accept_routes", {{"on", round % 2 == 0}}));
    calls.push_back(invoke("set_exit_node", {{"id", ""}}));
    calls.push_back(invoke("get_snapshot"));
    calls.push_back(invoke("log_out"));
  }
  for (const auto& call : calls) ASSERT_TRUE(call->wait());
  desktop.drain_runtime();
  for (const auto& call : calls) EXPECT_EQ(call->count(), 1u);
}

}  // namespace
}  // namespace rurored
