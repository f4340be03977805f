// Where the application keeps its per-user data, from the environment it was started with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/gtk/application.hpp"

namespace rurored::shell::gtk {
namespace {

struct DataDirCase {
  const char* name;
  std::optional<std::string> xdg_data_home;
  const char* want;  // the directory; below the home directory when it is relative
};

void PrintTo(const DataDirCase& row, std::ostream* os) {
  *os << row.name;
}

constexpr const char* IDENTIFIER = "io.vevodivo.rurored.DataDirTest";

const DataDirCase kCases[] = {
    {.name = "xdg_data_home",
     .xdg_data_home = "/data",
     .want = "/data/io.vevodivo.rurored.DataDirTest"},
    {.name = "unset",
     .xdg_data_home = std::nullopt,
     .want = ".local/share/io.vevodivo.rurored.DataDirTest"},
    {.name = "empty", .xdg_data_home = "", .want = ".local/share/io.vevodivo.rurored.DataDirTest"},
    // A relative value names no directory and is skipped: the data does not go where the program
    // happened to start, nor is it lost.
    {.name = "relative",
     .xdg_data_home = "data",
     .want = ".local/share/io.vevodivo.rurored.DataDirTest"},
};

class AppDataDir : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(AppDataDir, FollowsTheXdgRule) {
  const DataDirCase& c = GetParam();
  const char* outside = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> kept =
      outside != nullptr ? std::optional<std::string>(outside) : std::nullopt;
  if (c.xdg_data_home) {
    ::setenv("XDG_DATA_HOME", c.xdg_data_home->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  Application application({.name = "data dir test",
                           .version = "0",
                           .identifier = IDENTIFIER,
                           .windows = {},
                           .argv = {"data-dir-test"},
                           .icon = {},
                           .serve = {},
                           .authority = {},
                           .view_made = {}});
  const auto dir = application.app_data_dir();
  if (kept) {
    ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  // The home directory as GLib finds it, which keeps its first answer for the process.
  const auto want = std::filesystem::path(g_get_home_dir()) / c.want;
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(dir->string(), want.string());
}

INSTANTIATE_TEST_SUITE_P(Environment, AppDataDir, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored::shell::gtk
