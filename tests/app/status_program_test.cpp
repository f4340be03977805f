// The terminal status program run whole against the test daemon: what it prints and how it ends,
// also when its output has nowhere to go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_daemon.hpp"

extern char** environ;

namespace rurored {
namespace {

// Where the program's standard output goes.
enum class Output {
  file,         // a file the test reads afterwards
  full,         // /dev/full: every write fails
  closed_pipe,  // a pipe whose reader has already gone
};

struct ProgramCase {
  const char* name;
  std::vector<std::string> args = {};
  Output output = Output::file;
  bool daemon_absent = false;
  int want_exit = 0;
  const char* want_out = "";  // found in standard output
  const char* want_err = "";  // found in standard error
};

void PrintTo(const ProgramCase& row, std::ostream* os) {
  *os << row.name;
}

const ProgramCase kCases[] = {
    {.name = "once", .want_out = "status-changed {\"reachable\":true"},
    // No daemon is a state to show, not a failure of the program.
    {.name = "daemon_absent",
     .daemon_absent = true,
     .want_out = "\"reachable\":false,\"state\":\"unavailable\""},
    // The snapshot was never written: not a success.
    {.name = "output_full",
     .output = Output::full,
     .want_exit = 1,
     .want_err = "standard output: No space left on device"},
    {.name = "once_reader_gone",
     .output = Output::closed_pipe,
     .want_exit = 1,
     .want_err = "standard output: Broken pipe"},
    // Watching runs for ever: a reader that went away must end it, not leave it printing to nobody.
    {.name = "watch_reader_gone",
     .args = {"--watch"},
     .output = Output::closed_pipe,
     .want_exit = 1,
     .want_err = "standard output: Broken pipe"},
    // A misspelt or misplaced flag is not taken for a plain run.
    {.name = "unknown_flag", .args = {"--wach"}, .want_exit = 2, .want_err = "usage:"},
    {.name = "watch_not_alone", .args = {"-v", "--watch"}, .want_exit = 2, .want_err = "usage:"},
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// How the child ended: its exit status, or none when it was still running at the deadline (then
// it is killed).
std::optional<int> wait_exit(pid_t child, int timeout_ms) {
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  pollfd fd{ended, POLLIN, 0};
  const bool done = ended >= 0 && ::poll(&fd, 1, timeout_ms) == 1;
  if (ended >= 0) ::close(ended);
  if (!done) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!done || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

class StatusProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(StatusProgram, PrintsTheSnapshotAndEndsWithItsStatus) {
  const ProgramCase& c = GetParam();
  auto daemon = testd::TestDaemon::start();
  ASSERT_TRUE(daemon) << daemon.error();
  const auto scratch = std::filesystem::path(::testing::TempDir()) /
                       (std::string("status_program_") + c.name + std::to_string(::getpid()));
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  const auto out_path = scratch / "out";
  const auto err_path = scratch / "err";

  std::vector<std::string> settings = {
      "VEVODIVO_SOCKET=" +
          (c.daemon_absent ? (scratch / "none.sock").string() : (*daemon)->socket_path()),
      "HOME=" + scratch.string(), "XDG_DATA_HOME=" + (scratch / "data").string()};
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name(*entry);
    if (!name.starts_with("VEVODIVO_SOCKET=") && !name.starts_with("HOME=") &&
        !name.starts_with("XDG_DATA_HOME=")) {
      env.push_back(*entry);
    }
  }
  for (auto& setting : settings) env.push_back(setting.data());
  env.push_back(nullptr);
  std::vector<std::string> words = {RURORED_STATUS_BINARY};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (c.output) {
    case Output::file:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case Output::full:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case Output::closed_pipe:
      ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
      ::close(pipe_ends[0]);
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, RURORED_STATUS_BINARY, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  ASSERT_EQ(spawned, 0);

  // A refresh against the test daemon takes milliseconds; the bound only keeps a hang finite.
  const auto exit_status = wait_exit(child, 30'000);
  const std::string out = read_file(out_path);
  const std::string err = read_file(err_path);
  ASSERT_TRUE(exit_status) << "still running or killed by a signal; standard error: " << err;
  EXPECT_EQ(*exit_status, c.want_exit) << err;
  EXPECT_NE(out.find(c.want_out), std::string::npos) << out;
  EXPECT_NE(err.find(c.want_err), std::string::npos) << err;
  if (c.want_exit == 0) {
    EXPECT_TRUE(out.ends_with("}\n")) << out;
  }
  std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Runs, StatusProgram, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
