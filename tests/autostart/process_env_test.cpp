// The three operations other modules call, over the process's own environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/autostart/autostart.hpp"
#include "autostart_fixture.hpp"

namespace {

using autostart_testing::read_file;
using autostart_testing::TempDir;
namespace fs = std::filesystem;
namespace autostart = rurored::autostart;

// Points the process's XDG variables into a temporary directory and restores them afterwards.
struct ProcessEnvironment : testing::Test {
  static constexpr const char* NAMES[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "APPIMAGE",
                                          "APPDIR"};
  TempDir temp;
  std::map<std::string, std::optional<std::string>> saved;

  void SetUp() override {
    for (const char* name : NAMES) {
      const char* value = std::getenv(name);
      saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (temp.path() / "system").c_str(), 1);
    ::unsetenv("APPIMAGE");
    ::unsetenv("APPDIR");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
};

TEST_F(ProcessEnvironment, EnableAndDisableTheRunningProgram) {
  EXPECT_EQ(autostart::is_enabled(), false);
  ASSERT_TRUE(autostart::enable());
  EXPECT_EQ(autostart::is_enabled(), true);
  const auto text = read_file(temp.path() / "config/autostart/io.vevodivo.rurored.desktop");
  ASSERT_TRUE(text);
  const auto exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text->find("\nExec=" + exe + " --hidden\n"), std::string::npos) << *text;
  ASSERT_TRUE(autostart::disable());
  EXPECT_EQ(autostart::is_enabled(), false);
}

// Started from another application's AppImage, the program inherits its variables: the entry
// still starts this program, not that application.
TEST_F(ProcessEnvironment, AnotherAppImagesVariablesAreNotTaken) {
  ::setenv("APPIMAGE", "/home/u/Apps/Editor.AppImage", 1);
  ::setenv("APPDIR", "/tmp/.mount_Editor", 1);
  ASSERT_TRUE(autostart::enable());
  const auto text = read_file(temp.path() / "config/autostart/io.vevodivo.rurored.desktop");
  ASSERT_TRUE(text);
  const auto exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text->find("\nExec=" + exe + " --hidden\n"), std::string::npos) << *text;
}

// An enabled entry could only name another path than the program's: nothing is written. What
// the entries say can still be read and switched off.
TEST_F(ProcessEnvironment, AProgramPathThatIsNotUtf8IsRefusedOnlyForSwitchingOn) {
  ::setenv("APPIMAGE", "/home/u/\xE9t\xE9/Rurored.AppImage", 1);
  ::setenv("APPDIR", fs::read_symlink("/proc/self/exe").parent_path().c_str(), 1);
  const auto enabled = autostart::enable();
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(),
            "cannot start at login: the app's path is not valid UTF-8, which an autostart entry "
            "cannot carry");
  EXPECT_FALSE(fs::exists(temp.path() / "config/autostart"));

  const auto system_entry = temp.path() / "system/autostart/io.vevodivo.rurored.desktop";
  autostart_testing::write_file(system_entry, "[Desktop Entry]\nType=Application\n");
  EXPECT_EQ(autostart::is_enabled(), true);
  ASSERT_TRUE(autostart::disable());
  EXPECT_EQ(autostart::is_enabled(), false);
  // The system entry already starts the program: switching on only removes the mask.
  ASSERT_TRUE(autostart::enable());
  EXPECT_EQ(autostart::is_enabled(), true);
}

TEST_F(ProcessEnvironment, WithoutAHomeEveryOperationFails) {
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  const auto enabled = autostart::is_enabled();
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(), "HOME is not set");
  const auto enable = autostart::enable();
  ASSERT_FALSE(enable);
  EXPECT_EQ(enable.error(), "HOME is not set");
  const auto disable = autostart::disable();
  ASSERT_FALSE(disable);
  EXPECT_EQ(disable.error(), "HOME is not set");
}

}  // namespace
