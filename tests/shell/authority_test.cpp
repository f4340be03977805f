// Which page may call which command: grants by execution context and label patterns.
#include "shell/authority.hpp"

#include <gtest/gtest.h>

namespace {

using rurored::shell::Authority;
using rurored::shell::Caller;
using rurored::shell::Grant;
using rurored::shell::ResolvedPermissions;

// Checks who may call what by asking an Authority, built from one table of allowed and denied
// grants, about pairs of command and caller. Plugin commands need a matching grant; application
// commands pass for local pages without one. The prefix test that tells the two sorts apart and
// the glob matcher for label patterns are also tested directly. This helper makes the local
// grants, matched by window pattern, webview pattern or both.
Grant local(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
  return {.local = true, .windows = windows, .webviews = webviews, .scope = {}};
}

// A table of every kind of grant the checker knows.
ResolvedPermissions table() {
  ResolvedPermissions p;
  p.allowed["plugin:event|listen"] = {local({"main"})};
  p.allowed["plugin:window|title"] = {local({"pop*"})};
  p.allowed["plugin:app|name"] = {local({}, {"view-?"})};
  // The only grant here for pages that are not local. The cases expect it to help neither sort of
  // caller: the remote page is refused anyway, and the local one is not covered by it.
  p.allowed["plugin:path|join"] = {
      Grant{.local = false, .windows = {"main"}, .webviews = {}, .scope = {}}};
  // Allowed for every label and denied for one, so the same command shows both that a denial wins
  // and that it reaches no further than its own pattern.
  p.allowed["plugin:menu|new"] = {local({"*"})};
  p.denied["plugin:menu|new"] = {local({"locked"})};
  return p;
}

// kRemote has the same window label as kMain, so when their results differ, only the local flag
// can be the reason.
const Caller kMain{.local = true, .window = "main"};
const Caller kOther{.local = true, .window = "settings"};
const Caller kRemote{.local = false, .window = "main"};

struct Case {
  const char* name;
  std::string_view command;
  Caller caller;
  bool want;
};

// Two patterns traced: "pop*" matches "popup" because the star takes "up". "view-?" matches
// "view-1", but in "view-10" the question mark takes the "1" and the "0" is left over, so the call
// is refused.
const Case kCases[] = {
    {.name = "granted", .command = "plugin:event|listen", .caller = kMain, .want = true},
    // The pattern "main" matches that label only.
    {.name = "other_label", .command = "plugin:event|listen", .caller = kOther, .want = false},
    {.name = "prefix_label",
     .command = "plugin:event|listen",
     .caller = {.local = true, .window = "main2"},
     .want = false},
    {.name = "not_in_table", .command = "plugin:event|emit", .caller = kMain, .want = false},
    // Identifiers compare whole.
    {.name = "case_differs", .command = "plugin:event|Listen", .caller = kMain, .want = false},
    {.name = "wildcard_label",
     .command = "plugin:window|title",
     .caller = {.local = true, .window = "popup"},
     .want = true},
    // The window's webview has the window's label.
    {.name = "webview_pattern",
     .command = "plugin:app|name",
     .caller = {.local = true, .window = "view-1"},
     .want = true},
    {.name = "webview_pattern_miss",
     .command = "plugin:app|name",
     .caller = {.local = true, .window = "view-10"},
     .want = false},
    // A local grant never covers a page that is not our own; such a page is granted nothing.
    {.name = "local_grant_remote_page",
     .command = "plugin:event|listen",
     .caller = kRemote,
     .want = false},
    {.name = "remote_grant_remote_page",
     .command = "plugin:path|join",
     .caller = kRemote,
     .want = false},
    {.name = "remote_grant_local_page",
     .command = "plugin:path|join",
     .caller = kMain,
     .want = false},
    // Denied entries win over allowed ones for the origins they cover.
    {.name = "denied",
     .command = "plugin:menu|new",
     .caller = {.local = true, .window = "locked"},
     .want = false},
    {.name = "denied_elsewhere", .command = "plugin:menu|new", .caller = kOther, .want = true},
    // Application commands: open to local pages of any window, closed to remote ones.
    {.name = "app_local", .command = "get_snapshot", .caller = kMain, .want = true},
    {.name = "app_local_other_window", .command = "refresh", .caller = kOther, .want = true},
    {.name = "app_unknown_local", .command = "no_such_command", .caller = kMain, .want = true},
    {.name = "app_remote", .command = "get_snapshot", .caller = kRemote, .want = false},
};

class AuthorityTest : public ::testing::TestWithParam<Case> {};

TEST_P(AuthorityTest, Decides) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.command);
  const Authority authority(table());
  const auto result = authority.check(c.command, c.caller);
  EXPECT_EQ(result.has_value(), c.want);
  // A failed EXPECT does not end the test, so result is asked again: error() must not be read from
  // a call that was allowed by mistake.
  if (!c.want && !result) {
    EXPECT_EQ(result.error(), "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AuthorityTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The colon belongs to the prefix and case counts. This matters because a command not recognised
// as a shell command is open to local pages without any grant.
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

// The pattern must cover the whole text. In "*ab" against "aab" the star first takes nothing and
// "ab" fails at the second "a"; the matcher must then go back and let the star take one "a". A
// star may match nothing, a question mark needs exactly one character, and an empty pattern does
// not stand for any label.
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

// Matching is tested apart from the grants, so a failure here points at the matcher and not at the
// table.
TEST_P(GlobTest, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(rurored::shell::glob_match(c.pattern, c.text), c.want);
}

INSTANTIATE_TEST_SUITE_P(Patterns, GlobTest, ::testing::ValuesIn(kGlobCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
