// The package tool's runner: no shell, no standard input, nothing of ours but the output streams.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/updater/test_names.hpp"
#include "updater/process.hpp"

namespace rurored::updater {
namespace {

struct RunCase {
  const char* name;
  std::vector<std::string> argv;
  std::expected<int, std::string> want;
};

void PrintTo(const RunCase& row, std::ostream* os) {
  *os << row.name;
}

const RunCase kRuns[] = {
    {.name = "exit status", .argv = {"/bin/sh", "-c", "exit 3"}, .want = 3},
    {.name = "standard input is empty",
     .argv = {"/bin/sh", "-c", "test \"$(readlink /proc/$$/fd/0)\" = /dev/null"},
     .want = 0},
    // Looked up on PATH, a program could be another one.
    {.name = "relative path",
     .argv = {"sh", "-c", "exit 0"},
     .want = std::unexpected(std::string("program path must be absolute"))},
    {.name = "missing program",
     .argv = {"/nonexistent/pkexec"},
     .want = std::unexpected(std::string("/nonexistent/pkexec: No such file or directory"))},
    {.name = "killed",
     .argv = {"/bin/sh", "-c", "kill -9 $$"},
     .want = std::unexpected(std::string("/bin/sh ended by signal 9"))},
};

class RunProgram : public testing::TestWithParam<RunCase> {};

TEST_P(RunProgram, AnswersTheExitStatus) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(run_program(c.argv), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RunProgram, testing::ValuesIn(kRuns), updater_testing::RowName());

// A descriptor opened without close-on-exec, as a library on another thread may hold one, does
// not reach the elevated child.
TEST(RunProgramDescriptors, AChildInheritsNoneOfOurs) {
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 3);
  const auto status = run_program({"/bin/sh", "-c", "test ! -e /proc/$$/fd/" + std::to_string(fd)});
  ::close(fd);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace rurored::updater
