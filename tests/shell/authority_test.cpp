// Which page may call which command: grants by execution context and label patterns.
#include "shell/authority.hpp"

#include <gtest/gtest.h>

namespace {

using rurored::shell::Authority;
using rurored::shell::CallOrigin;
using rurored::shell::Grant;
using rurored::shell::ResolvedPermissions;

Grant local(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
  return {.local = true, .remote_url = {}, .windows = windows, .webviews = webviews, .scope = {}};
}

// A table of every kind of grant the checker knows.
ResolvedPermissions table() {
  ResolvedPermissions p;
  p.allowed["plugin:event|listen"] = {local({"main"})};
  p.allowed["plugin:window|title"] = {local({"pop*"})};
  p.allowed["plugin:app|name"] = {local({}, {"view-?"})};
  p.allowed["plugin:path|join"] = {Grant{.local = false,
                                         .remote_url = "https://example.com/*",
                                         .windows = {"main"},
                                         .webviews = {},
                                         .scope = {}}};
  p.allowed["plugin:menu|new"] = {local({"*"})};
  p.denied["plugin:menu|new"] = {local({"locked"})};
  return p;
}

const CallOrigin kMain{.local = true, .window_label = "main"};
const CallOrigin kOther{.local = true, .window_label = "settings"};
const CallOrigin kRemote{.local = false, .window_label = "main"};

struct Case {
  const char* name;
  std::string_view command;
  CallOrigin origin;
  std::string_view url = "";
  bool want;
};

const Case kCases[] = {
    {.name = "granted", .command = "plugin:event|listen", .origin = kMain, .want = true},
    // The pattern "main" matches that label only.
    {.name = "other_label", .command = "plugin:event|listen", .origin = kOther, .want = false},
    {.name = "prefix_label",
     .command = "plugin:event|listen",
     .origin = {.local = true, .window_label = "main2"},
     .want = false},
    {.name = "not_in_table", .command = "plugin:event|emit", .origin = kMain, .want = false},
    // Identifiers compare whole.
    {.name = "case_differs", .command = "plugin:event|Listen", .origin = kMain, .want = false},
    {.name = "wildcard_label",
     .command = "plugin:window|title",
     .origin = {.local = true, .window_label = "popup"},
     .want = true},
    // The window's webview has the window's label.
    {.name = "webview_pattern",
     .command = "plugin:app|name",
     .origin = {.local = true, .window_label = "view-1"},
     .want = true},
    {.name = "webview_pattern_miss",
     .command = "plugin:app|name",
     .origin = {.local = true, .window_label = "view-10"},
     .want = false},
    // A local grant never covers a remote page, nor a remote grant a local one.
    {.name = "local_grant_remote_page",
     .command = "plugin:event|listen",
     .origin = kRemote,
     .url = "https://example.com/a",
     .want = false},
    {.name = "remote_grant",
     .command = "plugin:path|join",
     .origin = kRemote,
     .url = "https://example.com/a",
     .want = true},
    {.name = "remote_grant_other_url",
     .command = "plugin:path|join",
     .origin = kRemote,
     .url = "https://evil.test/",
     .want = false},
    {.name = "remote_grant_local_page",
     .command = "plugin:path|join",
     .origin = kMain,
     .url = "https://example.com/a",
     .want = false},
    // Denied entries win over allowed ones for the origins they cover.
    {.name = "denied",
     .command = "plugin:menu|new",
     .origin = {.local = true, .window_label = "locked"},
     .want = false},
    {.name = "denied_elsewhere", .command = "plugin:menu|new", .origin = kOther, .want = true},
    // Application commands: open to local pages of any window, closed to remote ones.
    {.name = "app_local", .command = "get_snapshot", .origin = kMain, .want = true},
    {.name = "app_local_other_window", .command = "refresh", .origin = kOther, .want = true},
    {.name = "app_unknown_local", .command = "no_such_command", .origin = kMain, .want = true},
    {.name = "app_remote", .command = "get_snapshot", .origin = kRemote, .want = false},
};

class AuthorityTest : public ::testing::TestWithParam<Case> {};

TEST_P(AuthorityTest, Decides) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.command);
  const Authority authority(table());
  const auto result = authority.check(c.command, c.origin, c.url);
  EXPECT_EQ(result.has_value(), c.want);
  if (!c.want && !result) {
    EXPECT_EQ(result.error(), "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AuthorityTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Authority, GatedApplicationCommandsNeedAGrant) {
  auto p = table();
  p.app_commands_gated = true;
  p.allowed["refresh"] = {local({"main"})};
  const Authority authority(std::move(p));
  EXPECT_TRUE(authority.check("refresh", kMain));
  EXPECT_FALSE(authority.check("get_snapshot", kMain));
}

TEST(Authority, ShellCommandsAreThePluginPrefixedOnes) {
  EXPECT_TRUE(rurored::shell::is_shell_command("plugin:app|version"));
  EXPECT_FALSE(rurored::shell::is_shell_command("get_snapshot"));
  EXPECT_FALSE(rurored::shell::is_shell_command("plugin"));
  EXPECT_FALSE(rurored::shell::is_shell_command("Plugin:app|version"));
}

struct GlobCase {
  const char* name;
  std::string_view pattern;
  std::string_view text;
  bool want;
};

const GlobCase kGlobCases[] = {
    {.name = "literal", .pattern = "main", .text = "main", .want = true},
    {.name = "literal_longer", .pattern = "main", .text = "mainx", .want = false},
    {.name = "star_empty", .pattern = "main*", .text = "main", .want = true},
    {.name = "star_middle", .pattern = "a*c", .text = "abbbc", .want = true},
    {.name = "star_backtrack", .pattern = "*ab", .text = "aab", .want = true},
    {.name = "question", .pattern = "m?in", .text = "main", .want = true},
    {.name = "question_needs_one", .pattern = "main?", .text = "main", .want = false},
    {.name = "empty_pattern", .pattern = "", .text = "main", .want = false},
};

class GlobTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(rurored::shell::glob_match(c.pattern, c.text), c.want);
}

INSTANTIATE_TEST_SUITE_P(Patterns, GlobTest, ::testing::ValuesIn(kGlobCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
