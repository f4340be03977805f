#include "shell/ipc_request.hpp"

#include <gtest/gtest.h>

namespace rurored::shell {
namespace {

struct DecodeCase {
  std::string name;
  std::string uri;
  std::string body;
  std::string want_command = {};  // empty: an error is wanted
  nlohmann::json want_args = nlohmann::json::object();
  std::string want_error = {};
};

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
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error(), c.want_error);
    return;
  }
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->command, c.want_command);
  EXPECT_EQ(request->args, c.want_args);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeIpcRequest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace rurored::shell
