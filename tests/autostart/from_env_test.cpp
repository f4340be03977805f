// Where the entries are found and what the entry runs, from the environment.
#include <gtest/gtest.h>

#include "autostart_fixture.hpp"

namespace {

using autostart_testing::FakeEnvironment;
using rurored::autostart::xdg::Autostart;
namespace fs = std::filesystem;

struct FromEnvCase {
  std::string name = {};
  std::map<std::string, std::string> variables = {};
  std::optional<fs::path> executable = fs::path("/usr/bin/vevodivo-rurored");
  fs::path want_dir = {};
  std::vector<fs::path> want_system_dirs = {"/etc/xdg/autostart"};
  std::string want_exec = "/usr/bin/vevodivo-rurored --hidden";
  std::string want_error = {};  // set: from_env fails with this text
  std::optional<std::string> want_refused = std::nullopt;
};

void PrintTo(const FromEnvCase& row, std::ostream* os) {
  *os << row.name;
}

class FromEnvTest : public testing::TestWithParam<FromEnvCase> {};

TEST_P(FromEnvTest, FindsTheDirectoriesAndTheExecLine) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const auto entries = Autostart::from_env(FakeEnvironment{c.variables, c.executable}.get());
  if (!c.want_error.empty()) {
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error(), c.want_error);
    return;
  }
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(entries->dir, c.want_dir);
  EXPECT_EQ(entries->system_dirs, c.want_system_dirs);
  EXPECT_EQ(entries->exec, c.want_exec);
  EXPECT_EQ(entries->exec_refused, c.want_refused);
}

const char* NOT_UTF8_TEXT =
    "cannot start at login: the app's path is not valid UTF-8, which an autostart entry cannot "
    "carry";
const char* CONTROL_TEXT =
    "cannot start at login: the app's path holds a control character, which an autostart entry "
    "cannot carry";

// Where an AppImage's runtime mounted the image, and the program inside it.
const char* MOUNT = "/tmp/.mount_Rurore";
const fs::path MOUNTED_PROGRAM = "/tmp/.mount_Rurore/usr/bin/vevodivo-rurored";

const FromEnvCase FROM_ENV_CASES[] = {
    {.name = "home", .variables = {{"HOME", "/home/u"}}, .want_dir = "/home/u/.config/autostart"},
    {.name = "config_home_first",
     .variables = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
     .want_dir = "/cfg/autostart"},
    {.name = "empty_config_home_means_home",
     .variables = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}},
     .want_dir = "/home/u/.config/autostart"},
    // Taken as they are, relative or not.
    {.name = "relative_home", .variables = {{"HOME", "rel"}}, .want_dir = "rel/.config/autostart"},
    {.name = "config_home_without_home",
     .variables = {{"XDG_CONFIG_HOME", "/cfg"}},
     .want_dir = "/cfg/autostart"},
    {.name = "nothing_set", .variables = {}, .want_error = "HOME is not set"},
    {.name = "home_empty",
     .variables = {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}},
     .want_error = "HOME is not set"},
    {.name = "config_dirs_in_order",
     .variables = {{"HOME", "/h"}, {"XDG_CONFIG_DIRS", "/a:/b"}},
     .want_dir = "/h/.config/autostart",
     .want_system_dirs = {"/a/autostart", "/b/autostart"}},
    {.name = "config_dirs_empty",
     .variables = {{"HOME", "/h"}, {"XDG_CONFIG_DIRS", ""}},
     .want_dir = "/h/.config/autostart"},
    // An empty piece names no directory; it is not the current one.
    {.name = "config_dirs_empty_pieces",
     .variables = {{"HOME", "/h"}, {"XDG_CONFIG_DIRS", ":/a::/b:"}},
     .want_dir = "/h/.config/autostart",
     .want_system_dirs = {"/a/autostart", "/b/autostart"}},
    // A relative piece is no system directory either: read from the working directory, a file
    // there would decide whether the program starts at login.
    {.name = "config_dirs_relative_pieces",
     .variables = {{"HOME", "/h"}, {"XDG_CONFIG_DIRS", "etc/xdg:/a:.:b"}},
     .want_dir = "/h/.config/autostart",
     .want_system_dirs = {"/a/autostart"}},
    {.name = "appimage",
     .variables = {{"HOME", "/h"},
                   {"APPIMAGE", "/home/u/Apps/Rurored.AppImage"},
                   {"APPDIR", MOUNT}},
     .executable = MOUNTED_PROGRAM,
     .want_dir = "/h/.config/autostart",
     .want_exec = "/home/u/Apps/Rurored.AppImage --hidden"},
    {.name = "appimage_with_blank",
     .variables = {{"HOME", "/h"},
                   {"APPIMAGE", "/home/u/My Apps/Rurored.AppImage"},
                   {"APPDIR", MOUNT}},
     .executable = MOUNTED_PROGRAM,
     .want_dir = "/h/.config/autostart",
     .want_exec = "\"/home/u/My Apps/Rurored.AppImage\" --hidden"},
    // Inherited from another AppImage that started this program: an entry would start that
    // application at login.
    {.name = "appimage_of_another_application",
     .variables = {{"HOME", "/h"},
                   {"APPIMAGE", "/home/u/Apps/Editor.AppImage"},
                   {"APPDIR", "/tmp/.mount_Editor"}},
     .want_dir = "/h/.config/autostart"},
    {.name = "appimage_without_its_mount",
     .variables = {{"HOME", "/h"}, {"APPIMAGE", "/home/u/Apps/Rurored.AppImage"}},
     .want_dir = "/h/.config/autostart"},
    {.name = "appimage_empty_means_executable",
     .variables = {{"HOME", "/h"}, {"APPIMAGE", ""}},
     .want_dir = "/h/.config/autostart"},
    {.name = "appimage_without_executable",
     .variables = {{"HOME", "/h"}, {"APPIMAGE", "/x.AppImage"}},
     .executable = std::nullopt,
     .want_dir = "/h/.config/autostart",
     .want_exec = "/x.AppImage --hidden"},
    {.name = "no_executable",
     .variables = {{"HOME", "/h"}},
     .executable = std::nullopt,
     .want_error = "cannot find the app executable"},
    // The home directory is looked for before the executable.
    {.name = "no_home_and_no_executable",
     .variables = {},
     .executable = std::nullopt,
     .want_error = "HOME is not set"},
    // A path an entry cannot carry still finds the entries; only an enabled entry is refused. The
    // exec line, with U+FFFD in place of what could not be carried, serves a disabled entry.
    {.name = "executable_not_utf8",
     .variables = {{"HOME", "/h"}},
     .executable = fs::path("/opt/\xFF/app"),
     .want_dir = "/h/.config/autostart",
     .want_exec = "\"/opt/\uFFFD/app\" --hidden",
     .want_refused = NOT_UTF8_TEXT},
    {.name = "appimage_not_utf8",
     .variables = {{"HOME", "/h"},
                   {"APPIMAGE", "/home/u/\xE9t\xE9/Rurored.AppImage"},
                   {"APPDIR", MOUNT}},
     .executable = MOUNTED_PROGRAM,
     .want_dir = "/h/.config/autostart",
     .want_exec = "\"/home/u/\uFFFDt\uFFFD/Rurored.AppImage\" --hidden",
     .want_refused = NOT_UTF8_TEXT},
    // A line break would end the Exec line and start a key of its own.
    {.name = "executable_with_line_break",
     .variables = {{"HOME", "/h"}},
     .executable = fs::path("/opt/app\nHidden=true"),
     .want_dir = "/h/.config/autostart",
     .want_exec = "\"/opt/app\uFFFDHidden=true\" --hidden",
     .want_refused = CONTROL_TEXT},
    {.name = "executable_with_c1_control",
     .variables = {{"HOME", "/h"}},
     .executable = fs::path("/opt/a\u0085pp"),
     .want_dir = "/h/.config/autostart",
     .want_exec = "\"/opt/a\uFFFDpp\" --hidden",
     .want_refused = CONTROL_TEXT},
};
INSTANTIATE_TEST_SUITE_P(Environments, FromEnvTest, testing::ValuesIn(FROM_ENV_CASES),
                         [](const auto& row) { return row.param.name; });

TEST(ProcessEnvironmentTest, FindsTheRunningExecutable) {
  const auto exe = rurored::autostart::xdg::Environment::of_process().executable();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(fs::equivalent(*exe, "/proc/self/exe"));
}

}  // namespace
