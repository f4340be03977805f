// The running program's path, read by a program started from a copy of the probe in a directory
// of the test's own, before and after its file is replaced.
#include "base/running_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "base/child_process.hpp"

namespace rurored {
namespace {

namespace fs = std::filesystem;

class RunningProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "running-program-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A copy of the probe at `name` in the test's directory.
  fs::path probe(const std::string& name) const {
    const auto path = dir_ / name;
    fs::copy_file(RUNNING_PROGRAM_PROBE, path);
    return path;
  }

  // What the probe started from `program` prints, each line one path.
  static std::string run(std::vector<std::string> argv) {
    auto ended = child::run(child::Request{.argv = std::move(argv),
                                           .environment = child::current_environment(),
                                           .out = child::Output::capture,
                                           .err = child::Output::inherit});
    if (!ended) return "not run: " + child::error_text(ended.error());
    if (!ended->succeeded()) return "ended with " + std::to_string(ended->code);
    return ended->out;
  }

  fs::path dir_;
};

TEST_F(RunningProgram, IsWhereItWasStartedFrom) {
  const auto program = probe("probe");
  EXPECT_EQ(run({program}), program.string() + "\n");
}

// An upgrade renames the new file over the running one, whose link then reads "... (deleted)": the
// path stays the one to start the program from.
TEST_F(RunningProgram, StaysWhereItWasStartedFromWhenItsFileIsReplaced) {
  const auto program = probe("probe");
  const auto upgrade = probe("probe.new");
  EXPECT_EQ(run({program, upgrade, program}), program.string() + "\n" + program.string() + "\n");
}

// The mark is taken off only where the link's text does not name the running file itself.
TEST_F(RunningProgram, KeepsANameThatEndsInTheMark) {
  const auto program = probe("probe (deleted)");
  const auto upgrade = probe("probe.new");
  EXPECT_EQ(run({program}), program.string() + "\n");
  EXPECT_EQ(run({program, upgrade, program}), program.string() + "\n" + program.string() + "\n");
}

struct AppImageCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::optional<fs::path> executable = fs::path("/tmp/.mount_Rurore/usr/bin/vevodivo-rurored");
  std::optional<fs::path> want;
};

void PrintTo(const AppImageCase& row, std::ostream* os) {
  *os << row.name;
}

constexpr const char* OWN = "/home/u/Apps/Rurored.AppImage";

const AppImageCase kAppImages[] = {
    {.name = "started_from_its_AppImage",
     .variables = {{"APPIMAGE", OWN}, {"APPDIR", "/tmp/.mount_Rurore"}},
     .want = fs::path(OWN)},
    {.name = "mount_named_with_a_slash_at_its_end",
     .variables = {{"APPIMAGE", OWN}, {"APPDIR", "/tmp/.mount_Rurore/"}},
     .want = fs::path(OWN)},
    // A program started from another AppImage inherits both: replacing that file, or starting it
    // at login, would be another application's.
    {.name = "variables_of_another_AppImage",
     .variables = {{"APPIMAGE", "/home/u/Apps/Editor.AppImage"}, {"APPDIR", "/tmp/.mount_Editor"}},
     .executable = fs::path("/usr/bin/vevodivo-rurored"),
     .want = std::nullopt},
    {.name = "mount_whose_name_only_begins_the_programs_folder",
     .variables = {{"APPIMAGE", OWN}, {"APPDIR", "/tmp/.mount_Ruro"}},
     .want = std::nullopt},
    {.name = "program_path_that_leaves_the_mount_by_dots",
     .variables = {{"APPIMAGE", OWN}, {"APPDIR", "/tmp/.mount_Editor"}},
     .executable = fs::path("/tmp/.mount_Editor/../bin/vevodivo-rurored"),
     .want = std::nullopt},
    {.name = "the_mount_itself_as_the_program",
     .variables = {{"APPIMAGE", OWN}, {"APPDIR", "/tmp/.mount_Rurore"}},
     .executable = fs::path("/tmp/.mount_Rurore"),
     .want = std::nullopt},
    {.name = "no_mount", .variables = {{"APPIMAGE", OWN}}, .want = std::nullopt},
    {.name = "relative_mount",
     .variables = {{"APPIMAGE", OWN}, {"APPDIR", "tmp/.mount_Rurore"}},
     .executable = fs::path("tmp/.mount_Rurore/usr/bin/vevodivo-rurored"),
     .want = std::nullopt},
    {.name = "empty_APPIMAGE",
     .variables = {{"APPIMAGE", ""}, {"APPDIR", "/tmp/.mount_Rurore"}},
     .want = std::nullopt},
    {.name = "no_APPIMAGE", .variables = {{"APPDIR", "/tmp/.mount_Rurore"}}, .want = std::nullopt},
    // Nothing to compare with: APPIMAGE as it is.
    {.name = "program_path_unknown",
     .variables = {{"APPIMAGE", OWN}},
     .executable = std::nullopt,
     .want = fs::path(OWN)},
};

class RunningAppImage : public ::testing::TestWithParam<AppImageCase> {};

TEST_P(RunningAppImage, IsTheImageTheProgramLiesIn) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  const Variable variable = [&](const char* name) -> std::optional<std::string> {
    auto it = c.variables.find(name);
    if (it == c.variables.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(running_appimage(variable, c.executable), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RunningAppImage, ::testing::ValuesIn(kAppImages),
                         [](const auto& row) { return std::string(row.param.name); });

// The kernel names the program by the folder a link leads to; the runtime may name the mount by
// the link.
TEST_F(RunningProgram, AppImageMountedBehindALinkedFolder) {
  fs::create_directories(dir_ / "real/.mount_Rurore/usr/bin");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  const Variable variable = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPIMAGE") return std::string(OWN);
    if (std::string_view(name) == "APPDIR") return (dir_ / "link/.mount_Rurore").string();
    return std::nullopt;
  };
  const auto canonical_dir = fs::canonical(dir_);
  EXPECT_EQ(
      running_appimage(variable, canonical_dir / "real/.mount_Rurore/usr/bin/vevodivo-rurored"),
      fs::path(OWN));
  EXPECT_EQ(running_appimage(variable, canonical_dir / "real/.mount_Other/usr/bin/x"),
            std::nullopt);
}

}  // namespace
}  // namespace rurored
