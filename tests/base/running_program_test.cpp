// The running program's path, read by a program started from a copy of the probe in a directory
// of the test's own, before and after its file is replaced.
#include "base/running_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace rurored
