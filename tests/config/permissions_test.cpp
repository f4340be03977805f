// The page's permissions: the 92 shell commands of the core default grant, for the packaged page
// in the window "main"; the application's own commands open to local pages only.
#include "app/config/permissions.hpp"

#include <gtest/gtest.h>

#include <map>

#include "shell/authority.hpp"

namespace {

using rurored::shell::Authority;
using rurored::shell::Caller;

// The other two callers each differ from this one in a single property, the window or being local,
// so a different decision can be traced to that property.
const Caller kMain{.local = true, .window = "main"};
const Caller kOtherWindow{.local = true, .window = "about"};
const Caller kRemote{.local = false, .window = "main"};

// Built on first use and then shared by the tests that ask for a decision; check() is called on a
// const object, so one test's questions do not change another's answers.
const Authority& authority() {
  static const Authority a(rurored::config::page_permissions());
  return a;
}

TEST(PagePermissions, NinetyTwoKeysEachWithOneLocalGrantForMain) {
  const auto p = rurored::config::page_permissions();
  EXPECT_EQ(p.allowed.size(), 92u);
  EXPECT_TRUE(p.denied.empty());
  std::map<std::string, int> families;
  for (const auto& [key, grants] : p.allowed) {
    SCOPED_TRACE(key);
    // This and the next assertion are fatal because the family is cut out by position and would be
    // meaningless without both the prefix and the bar.
    ASSERT_TRUE(key.starts_with("plugin:"));
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos);
    // "plugin:" is 7 characters long. For "plugin:event|listen" the bar is at 12, so substr(7, 5)
    // gives "event".
    ++families[key.substr(7, bar - 7)];
    // Fatal too, since the checks below index grants[0].
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_EQ(grants[0].scope, std::nullopt);
  }
  // These counts add up to the 92 keys checked above. Comparing whole maps also catches a family
  // that should not be there, and a command that moved from one family to another while the total
  // stayed the same.
  const std::map<std::string, int> want = {{"app", 8},   {"event", 4},   {"image", 5},
                                           {"menu", 22}, {"path", 8},    {"resources", 1},
                                           {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(families, want);
}

TEST(PagePermissions, FifteenCataloguesInByteOrder) {
  const auto c = rurored::config::catalogues();
  ASSERT_EQ(c.size(), 15u);
  // Strictly less, so a repeated key fails as well as one out of order.
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_LT(c[i - 1].key, c[i].key);
}

struct Case {
  // Becomes the end of the GoogleTest test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string_view command;
  Caller origin;
  bool want;
};

const Case kCases[] = {
    // What the page calls.
    {.name = "listen", .command = "plugin:event|listen", .origin = kMain, .want = true},
    {.name = "unlisten", .command = "plugin:event|unlisten", .origin = kMain, .want = true},
    {.name = "version", .command = "plugin:app|version", .origin = kMain, .want = true},
    {.name = "window_title", .command = "plugin:window|title", .origin = kMain, .want = true},
    // Granted families, commands outside their default sets.
    {.name = "window_show", .command = "plugin:window|show", .origin = kMain, .want = false},
    {.name = "window_set_size",
     .command = "plugin:window|set_size",
     .origin = kMain,
     .want = false},
    {.name = "app_exit", .command = "plugin:app|exit", .origin = kMain, .want = false},
    {.name = "webview_close",
     .command = "plugin:webview|webview_close",
     .origin = kMain,
     .want = false},
    // Plugins the grant does not name.
    {.name = "notification",
     .command = "plugin:notification|notify",
     .origin = kMain,
     .want = false},
    {.name = "clipboard",
     .command = "plugin:clipboard-manager|write_text",
     .origin = kMain,
     .want = false},
    {.name = "opener", .command = "plugin:opener|open_url", .origin = kMain, .want = false},
    {.name = "updater", .command = "plugin:updater|check", .origin = kMain, .want = false},
    {.name = "autostart", .command = "plugin:autostart|enable", .origin = kMain, .want = false},
    // The family is the catalogue key without "core:".
    {.name = "core_prefix", .command = "plugin:core:event|listen", .origin = kMain, .want = false},
    // Other windows get no shell command; remote pages get nothing.
    {.name = "other_window_listen",
     .command = "plugin:event|listen",
     .origin = kOtherWindow,
     .want = false},
    {.name = "remote_listen", .command = "plugin:event|listen", .origin = kRemote, .want = false},
    {.name = "remote_app_command", .command = "get_snapshot", .origin = kRemote, .want = false},
    {.name = "other_window_app_command",
     .command = "get_snapshot",
     .origin = kOtherWindow,
     .want = true},
};

class DecisionTest : public ::testing::TestWithParam<Case> {};

TEST_P(DecisionTest, Decides) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.command);
  const auto result = authority().check(c.command, c.origin);
  // Fatal on a mismatch, so that error() below is read only for a refusal that was expected.
  ASSERT_EQ(result.has_value(), c.want);
  if (!result) {
    // The wording depends on the command alone: an unknown plugin, another window and a remote
    // page all get the same sentence.
    EXPECT_EQ(result.error(), "Command " + std::string(c.command) + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(Page, DecisionTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The page's own command wrappers are not gated for the packaged page.
TEST(PagePermissions, ApplicationCommandsAreOpenToThePackagedPage) {
  // A name added here must lack the shell command form, pass for the main window and still be
  // refused to a remote caller.
  for (const auto* command :
       {"get_snapshot", "refresh", "sign_in", "rurored", "disconnect", "log_out", "set_exit_node",
        "set_accept_routes", "set_magic_dns", "set_unattended", "copy_text", "open_admin", "notice",
        "autostart_enabled", "set_autostart"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(rurored::shell::is_shell_command(command));
    EXPECT_TRUE(authority().check(command, kMain));
    EXPECT_FALSE(authority().check(command, kRemote));
  }
}

// Every command of every catalogue: allowed exactly when it is in the core default grant.
TEST(PagePermissions, EveryCatalogueCommandOutsideTheGrantIsRefused) {
  // Kept beside the shared authority so that the grant table and the decisions made from it can be
  // compared command by command.
  const auto permissions = rurored::config::page_permissions();
  for (const auto& catalogue : rurored::config::catalogues()) {
    // This key has no "core:" prefix, so below it would count as an ungranted family called
    // "core".
    if (catalogue.key == "core") continue;
    auto family = std::string(catalogue.key);
    // "core:event" becomes "event", which gives ids such as "plugin:event|listen"; a key without
    // the prefix is used whole.
    if (family.starts_with("core:")) family.erase(0, 5);
    // Asked of the key, because the family has already lost its prefix.
    const bool core = catalogue.key.starts_with("core:");
    for (const auto& set : {catalogue.default_set, catalogue.other_commands}) {
      for (const auto command : set) {
        const auto id = "plugin:" + family + "|" + std::string(command);
        SCOPED_TRACE(id);
        // The address tells which of the two lists is being walked, not the contents. This relies
        // on the loop's list sharing its storage with default_set; with a deep copy nothing would
        // count as granted.
        const bool granted = core && set.data() == catalogue.default_set.data();
        EXPECT_EQ(authority().check(id, kMain).has_value(), granted);
        EXPECT_EQ(permissions.allowed.contains(id), granted);
        // Refused even when the command is granted, because the grant names the window "main"
        // only.
        EXPECT_FALSE(authority().check(id, kOtherWindow));
      }
    }
  }
}

}  // namespace
