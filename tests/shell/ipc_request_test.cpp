/*
 * Feeds page requests to three decoders and compares the results with tables. One takes the
 * command name from a URI's path and the arguments from the body, one takes id, name and arguments
 * from a single JSON text, and one takes the number of an event's text from its own path. The
 * first two yield a command with arguments or an error text, with the same wording for missing
 * names, arguments that are no object and excess size. An empty want_command, a zero want_id or an
 * absent number marks a row that must fail, and the test bodies branch on the first two before
 * reading further fields.
 */
#include "shell/ipc_request.hpp"

#include <gtest/gtest.h>

namespace rurored::shell {
namespace {

struct DecodeCase {
  std::string name;
  std::string uri;
  std::string body;
  std::string want_command = {};  // empty: an error is wanted
  // Defaults to an empty object, since an absent or null body must decode to {} and not to null.
  nlohmann::json want_args = nlohmann::json::object();
  std::string want_error = {};
};

// The oversized body is all spaces, which is not JSON either; wanting "too large" pins the size
// check ahead of the parse.
const DecodeCase kDecodeCases[] = {
    // The page encodes names with encodeURIComponent.
    {.name = "encoded_shell_command",
     .uri = "ipc://localhost/plugin%3Aevent%7Clisten",
     .body = R"({"event":"status-changed","handler":1})",
     .want_command = "plugin:event|listen",
     .want_args = {{"event", "status-changed"}, {"handler", 1}}},
    {.name = "plain_name",
     .uri = "ipc://localhost/get_snapshot",
     .body = "{}",
     .want_command = "get_snapshot"},
    // fetch without a body and a body of "null" both mean no arguments.
    {.name = "absent_body",
     .uri = "ipc://localhost/refresh",
     .body = "",
     .want_command = "refresh"},
    {.name = "null_body",
     .uri = "ipc://localhost/refresh",
     .body = "null",
     .want_command = "refresh"},
    {.name = "query_and_fragment_cut",
     .uri = "ipc://localhost/notice?x=1#y",
     .body = "",
     .want_command = "notice"},
    {.name = "lower_case_escape",
     .uri = "ipc://localhost/plugin%3aapp%7cversion",
     .body = "",
     .want_command = "plugin:app|version"},
    // A broken escape stays as written and so names no command.
    {.name = "broken_escape_kept",
     .uri = "ipc://localhost/a%zz",
     .body = "",
     .want_command = "a%zz"},
    {.name = "unicode_arguments",
     .uri = "ipc://localhost/copy_text",
     .body = R"({"text":"ä€"})",
     .want_command = "copy_text",
     .want_args = {{"text", "ä€"}}},
    {.name = "no_name",
     .uri = "ipc://localhost/",
     .body = "{}",
     .want_error = "missing command name"},
    {.name = "no_path",
     .uri = "ipc://localhost",
     .body = "{}",
     .want_error = "missing command name"},
    {.name = "body_not_json",
     .uri = "ipc://localhost/copy_text",
     .body = "{text",
     .want_error = "arguments of copy_text are not JSON"},
    {.name = "body_an_array",
     .uri = "ipc://localhost/copy_text",
     .body = "[1]",
     .want_error = "arguments of copy_text are not a JSON object"},
    {.name = "body_too_large",
     .uri = "ipc://localhost/copy_text",
     .body = std::string(IPC_BODY_LIMIT + 1, ' '),
     .want_error = "arguments of copy_text are too large"},
};

class DecodeIpcRequest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeIpcRequest, Decodes) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  auto request = decode_ipc_request(c.uri, c.body);
  if (c.want_command.empty()) {
    // Ends the test if a value came back, because error() may be read only from a failed result.
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error(), c.want_error);
    return;
  }
  // The text after << is evaluated only when the assertion fails, so error() is not read from a
  // result that holds a value.
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->command, c.want_command);
  EXPECT_EQ(request->args, c.want_args);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeIpcRequest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& row) { return row.param.name; });

struct EventTextCase {
  std::string name;
  std::string uri;
  // Left out, the URI must give no number; the optional keeps that apart from a returned 0.
  std::optional<std::uint64_t> want;
};

// Once the query is cut, the rest of the path must be plain digits that fit 64 bits:
// 18446744073709551615 is 2^64 - 1 and passes, one more is refused instead of wrapping to 0. Zero
// is refused too, as the hub's dispatches carry text_id 0 when the text travels with them. The
// path is matched as written, so event%2Dtext does not count, although command names are
// unescaped.
const EventTextCase kEventTextCases[] = {
    {.name = "number", .uri = "ipc://localhost/event-text/12", .want = 12},
    {.name = "query_cut_off", .uri = "ipc://localhost/event-text/3?x=1#y", .want = 3},
    {.name = "largest_number",
     .uri = "ipc://localhost/event-text/18446744073709551615",
     .want = 18446744073709551615u},
    {.name = "past_the_largest", .uri = "ipc://localhost/event-text/18446744073709551616"},
    {.name = "zero", .uri = "ipc://localhost/event-text/0"},
    {.name = "no_number", .uri = "ipc://localhost/event-text/"},
    {.name = "signed", .uri = "ipc://localhost/event-text/+1"},
    {.name = "negative", .uri = "ipc://localhost/event-text/-1"},
    {.name = "trailing_text", .uri = "ipc://localhost/event-text/1x"},
    {.name = "deeper_path", .uri = "ipc://localhost/event-text/1/2"},
    {.name = "not_at_the_root", .uri = "ipc://localhost/a/event-text/1"},
    {.name = "encoded", .uri = "ipc://localhost/event%2Dtext/1"},
    {.name = "a_command", .uri = "ipc://localhost/get_snapshot"},
};

class DecodeEventText : public ::testing::TestWithParam<EventTextCase> {};

TEST_P(DecodeEventText, TakesOnlyAPositiveNumberAtItsPath) {
  const auto& c = GetParam();
  // One comparison serves both kinds of row: two empty optionals are equal, and an empty one never
  // equals a number.
  EXPECT_EQ(decode_event_text_request(c.uri), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeEventText, ::testing::ValuesIn(kEventTextCases),
                         [](const auto& row) { return row.param.name; });

// Tells three outcomes apart: no usable id, so nothing is returned; an id with a bad request, so
// the error can be answered to that id; an id with a command and its arguments.
struct MessageCase {
  std::string name;
  std::string text;
  std::uint64_t want_id = 0;      // 0: the message is dropped, there is nothing to answer to
  std::string want_command = {};  // empty: an error answer is wanted
  nlohmann::json want_args = nlohmann::json::object();
  std::string want_error = {};
};

// Arguments of `size` bytes or more in a message to copy_text with id 7.
std::string message_with_text_of(std::size_t size) {
  // The frame alone is 45 bytes, so a size of IPC_BODY_LIMIT - 45 makes a message of exactly the
  // limit, and one more byte goes past it. The limit thus counts the whole message, not just its
  // arguments.
  return R"({"id":7,"cmd":"copy_text","args":{"text":")" + std::string(size, 'a') + R"("}})";
}

// The fallback channel answers by the same rules and texts as the scheme.
const MessageCase kMessageCases[] = {
    {.name = "shell_command_not_encoded",
     .text =
         R"({"id":3,"cmd":"plugin:event|listen","args":{"event":"status-changed","handler":1}})",
     .want_id = 3,
     .want_command = "plugin:event|listen",
     .want_args = {{"event", "status-changed"}, {"handler", 1}}},
    {.name = "absent_args",
     .text = R"({"id":1,"cmd":"refresh"})",
     .want_id = 1,
     .want_command = "refresh"},
    {.name = "null_args",
     .text = R"({"id":1,"cmd":"refresh","args":null})",
     .want_id = 1,
     .want_command = "refresh"},
    {.name = "args_an_array",
     .text = R"({"id":2,"cmd":"copy_text","args":[1]})",
     .want_id = 2,
     .want_error = "arguments of copy_text are not a JSON object"},
    {.name = "no_cmd",
     .text = R"({"id":4,"args":{}})",
     .want_id = 4,
     .want_error = "missing command name"},
    {.name = "empty_cmd",
     .text = R"({"id":4,"cmd":""})",
     .want_id = 4,
     .want_error = "missing command name"},
    {.name = "cmd_not_text",
     .text = R"({"id":4,"cmd":5})",
     .want_id = 4,
     .want_error = "missing command name"},
    // The same limit as the scheme's body; the oversized arguments are answered, not built.
    {.name = "at_the_limit",
     .text = message_with_text_of(IPC_BODY_LIMIT - message_with_text_of(0).size()),
     .want_id = 7,
     .want_command = "copy_text",
     .want_args = {{"text", std::string(IPC_BODY_LIMIT - message_with_text_of(0).size(), 'a')}}},
    {.name = "past_the_limit",
     .text = message_with_text_of(IPC_BODY_LIMIT + 1 - message_with_text_of(0).size()),
     .want_id = 7,
     .want_error = "arguments of copy_text are too large"},
    // Nothing to answer to: dropped.
    {.name = "not_json", .text = "{id"},
    {.name = "not_an_object", .text = "[1]"},
    {.name = "no_id", .text = R"({"cmd":"refresh"})"},
    {.name = "id_zero", .text = R"({"id":0,"cmd":"refresh"})"},
    {.name = "id_negative", .text = R"({"id":-1,"cmd":"refresh"})"},
    {.name = "id_fraction", .text = R"({"id":1.5,"cmd":"refresh"})"},
    {.name = "id_text", .text = R"({"id":"1","cmd":"refresh"})"},
    {.name = "empty_text", .text = ""},
    {.name = "past_the_limit_not_json", .text = std::string(IPC_BODY_LIMIT + 1, '{')},
};

class DecodeIpcMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DecodeIpcMessage, Decodes) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  auto message = decode_ipc_message(c.text);
  // Comes first, since without an id the other expected fields have no meaning.
  if (c.want_id == 0) {
    EXPECT_FALSE(message.has_value());
    return;
  }
  ASSERT_TRUE(message.has_value());
  // The id must survive a bad request: past_the_limit still wants 7, so that the error reaches the
  // call that caused it.
  EXPECT_EQ(message->id, c.want_id);
  if (c.want_command.empty()) {
    // Here the outer optional is present while the inner result holds the error.
    ASSERT_FALSE(message->request.has_value());
    EXPECT_EQ(message->request.error(), c.want_error);
    return;
  }
  ASSERT_TRUE(message->request.has_value()) << message->request.error();
  EXPECT_EQ(message->request->command, c.want_command);
  // Compared as JSON values, so spacing and key order in the message do not matter.
  EXPECT_EQ(message->request->args, c.want_args);
}

// Ties the table to the suite; without it none of these rows would run.
INSTANTIATE_TEST_SUITE_P(Table, DecodeIpcMessage, ::testing::ValuesIn(kMessageCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace rurored::shell
