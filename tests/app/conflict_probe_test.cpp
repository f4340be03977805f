/*
 * Checks how Probe turns a pgrep run into "tailscaled" or no answer, and how long it reuses that
 * answer. The first half gives it a recording runner and a virtual clock, so run counts and ages
 * are exact. The second half starts real processes through SpawnRunner and checks its exit codes
 * and what its children inherit. Exit status 0 means a conflict, other results mean none, and both
 * kinds are kept for under 15 seconds from the end of the run.
 */
#include "app/conflict/stock_client.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/virtual_clock.hpp"

namespace rurored::conflict {
namespace {

using namespace std::chrono_literals;

using testing::VirtualClock;

// Records every run and answers with a fixed status; `during` runs while "pgrep" runs.
class RecordingRunner final : public ProcessRunner {
 public:
  // The run is recorded first, then `during` acts, then the status is returned, so a clock moved
  // in `during` moves while Probe is still waiting.
  int run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    if (during) during();
    return status;
  }

  // The default 0 means "found", so a test that wants no conflict must change it.
  int status = 0;
  std::function<void()> during;
  std::vector<std::vector<std::string>> runs;
};

TEST(ConflictProbe, AsksPgrepForTheExactNameAndReusesTheAnswer) {
  VirtualClock clock;
  RecordingRunner runner;
  Probe probe(runner, clock);
  EXPECT_EQ(probe.stock_client_running(), "tailscaled");
  clock.advance(1s);
  EXPECT_EQ(probe.stock_client_running(), "tailscaled");
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0], (std::vector<std::string>{"pgrep", "-x", "tailscaled"}));
}

// `runs` is the total after two calls: 1 if the second reused the answer, 2 if it asked again.
struct AgeCase {
  std::string name;
  std::chrono::milliseconds age;
  std::size_t runs;
};

// GoogleTest finds this overload by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const AgeCase& row, std::ostream* os) {
  *os << row.name;
}

class ConflictProbeAge : public ::testing::TestWithParam<AgeCase> {};

TEST_P(ConflictProbeAge, RunsAgainFromFifteenSeconds) {
  const AgeCase& c = GetParam();
  SCOPED_TRACE(c.name);
  VirtualClock clock;
  RecordingRunner runner;
  Probe probe(runner, clock);
  EXPECT_EQ(probe.stock_client_running(), "tailscaled");
  // Changing the status between the calls tells the answers apart: a reused one is still
  // "tailscaled", a fresh one is none.
  runner.status = 1;
  clock.advance(c.age);
  EXPECT_EQ(probe.stock_client_running(),
            c.runs == 1 ? std::optional<std::string>("tailscaled") : std::nullopt);
  EXPECT_EQ(runner.runs.size(), c.runs);
}

const AgeCase kAgeCases[] = {
    {"Reused14900ms", 14'900ms, 1},
    // Exactly fifteen seconds is no longer "under 15 s".
    {"Fresh15000ms", 15'000ms, 2},
    {"Fresh60s", 60'000ms, 2},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, ConflictProbeAge, ::testing::ValuesIn(kAgeCases),
                         [](const auto& row) { return row.param.name; });

struct StatusCase {
  std::string name;
  int status;
};

void PrintTo(const StatusCase& row, std::ostream* os) {
  *os << row.name;
}

class ConflictProbeStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ConflictProbeStatus, AnythingButZeroIsNoConflictAndIsCached) {
  const StatusCase& c = GetParam();
  SCOPED_TRACE(c.name);
  VirtualClock clock;
  RecordingRunner runner;
  runner.status = c.status;
  Probe probe(runner, clock);
  EXPECT_EQ(probe.stock_client_running(), std::nullopt);
  // Ten seconds is within the reuse time; if just positive answers were kept, the second call
  // would make a second run.
  clock.advance(10s);
  EXPECT_EQ(probe.stock_client_running(), std::nullopt);
  EXPECT_EQ(runner.runs.size(), 1u);
}

const StatusCase kStatusCases[] = {
    {"NoSuchProcess", 1},
    {"PgrepError", 2},
    // Not startable (missing pgrep) or killed by a signal: silently none, remembered.
    {"RunnerFailed", -1},
};

INSTANTIATE_TEST_SUITE_P(Table, ConflictProbeStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& row) { return row.param.name; });

TEST(ConflictProbe, AgeCountsFromTheEndOfTheRun) {
  VirtualClock clock;
  RecordingRunner runner;
  runner.during = [&] { clock.advance(5s); };  // a slow pgrep
  Probe probe(runner, clock);
  (void)probe.stock_client_running();
  clock.advance(14s);  // 19 s after the start, 14 s after the answer
  (void)probe.stock_client_running();
  // Counted from the start, the age would be 19 s, past the limit, and there would be two runs.
  EXPECT_EQ(runner.runs.size(), 1u);
}

// ---- The real runner ------------------------------------------------------------------------

// A copy of sleep(1) under another name, so that a process with exactly that name runs.
class NamedSleeper {
 public:
  explicit NamedSleeper(const std::string& name) {
    // The process id keeps parallel test programs apart, and the name gives each sleeper its own
    // directory, so removing one leaves the others alone.
    dir_ = std::filesystem::temp_directory_path() /
           ("probe-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(dir_);
    const auto program = dir_ / name;
    std::filesystem::copy_file("/bin/sleep", program,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string path = program.string();
    // posix_spawn wants non-const pointers but does not change the strings. The 60 seconds bound
    // the process's life should the destructor never run.
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
    started_ = posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) == 0;
  }
  // Without the started_ check, a failed start would leave pid_ at 0, and kill with 0 signals the
  // test's own process group.
  ~NamedSleeper() {
    if (started_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      // Waiting reaps the child, which would otherwise stay in the process table as a zombie; a
      // wait interrupted by a signal is repeated.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    // The error_code overload does not throw on a file system error, which in a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // A copy would kill and wait for the same process twice.
  NamedSleeper(const NamedSleeper&) = delete;
  NamedSleeper& operator=(const NamedSleeper&) = delete;

  // A failed spawn does not throw, so callers must check this before relying on the process.
  [[nodiscard]] bool started() const { return started_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  bool started_ = false;
};

// Asks pgrep directly, so the decision to skip does not depend on Probe.
bool real_stock_client_running() {
  SpawnRunner runner;
  return runner.run({"pgrep", "-x", "tailscaled"}) == 0;
}

// One test, not two: the processes it starts are seen machine-wide, so a parallel test of the
// other half would see them too.
TEST(ConflictProbeReal, FindsOnlyAProcessOfExactlyTheStockName) {
  if (real_stock_client_running()) GTEST_SKIP() << "a tailscaled already runs here";
  SpawnRunner runner;
  daemon::SystemClock clock;
  {
    // The name with more after it, and the name with its first letter in capitals.
    const std::string name(STOCK_CLIENT_PROCESS);
    // "tailscaled-x" would match without pgrep's -x, and "Tailscaled" if case were ignored.
    NamedSleeper longer(name + "-x");
    NamedSleeper upper(std::string(1, static_cast<char>(std::toupper(name[0]))) + name.substr(1));
    ASSERT_TRUE(longer.started());
    ASSERT_TRUE(upper.started());
    Probe probe(runner, clock);
    EXPECT_EQ(probe.stock_client_running(), std::nullopt);
  }
  NamedSleeper sleeper("tailscaled");
  ASSERT_TRUE(sleeper.started());
  // A new Probe is needed, as the earlier one would still be reusing its answer of none.
  Probe probe(runner, clock);
  EXPECT_EQ(probe.stock_client_running(), "tailscaled");
}

TEST(SpawnRunner, ReportsExitStatusSignalAndMissingProgram) {
  SpawnRunner runner;
  EXPECT_EQ(runner.run({"sh", "-c", "exit 3"}), 3);
  // The shell kills itself, so there is no exit status to report; -1 cannot be mistaken for one,
  // as those run from 0 to 255.
  EXPECT_EQ(runner.run({"sh", "-c", "kill -9 $$"}), -1);
  EXPECT_EQ(runner.run({"no-such-program-for-the-probe-test"}), -1);
  EXPECT_EQ(runner.run({}), -1);
}

TEST(SpawnRunner, ChildOutputGoesToTheNullDevice) {
  SpawnRunner runner;
  // $$ is the shell's own id even inside $(...), where readlink's own output is a pipe.
  EXPECT_EQ(runner.run({"sh", "-c",
                        "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
                        "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]"}),
            0);
}

TEST(SpawnRunner, ChildGetsNoDescriptorBeyondTheStandardThree) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);  // without close-on-exec, as a library might leave one
  SpawnRunner runner;
  // The shell looks for both pipe numbers among its own descriptors and exits with 0 if neither is
  // there.
  EXPECT_EQ(runner.run({"sh", "-c",
                        "[ ! -e /proc/$$/fd/" + std::to_string(pipe_fds[0]) +
                            " ] && [ ! -e /proc/$$/fd/" + std::to_string(pipe_fds[1]) + " ]"}),
            0);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace rurored::conflict
