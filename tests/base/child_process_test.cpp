// Running a child program: arguments and environment as given, output kept up to a limit, the end
// as a value, nothing of ours inherited, a deadline that kills.
#include "base/child_process.hpp"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>

namespace rurored::child {
namespace {

using namespace std::chrono_literals;

// Only the fields a row looks at.
struct Want {
  // Decides what the code means: a signal number when true, an exit status when false. The shell
  // that kills itself with signal 9 gives true and 9.
  bool signalled = false;
  int code = 0;
  // The defaults describe a child that exits with 0 and writes nothing, so a plain Want{} is a
  // full expectation.
  std::string out{};
  bool out_cut = false;
  // Only the size is compared, as the row that fills this stream writes 300000 bytes.
  std::size_t err_size = 0;
};

// One run and its expected end. The defaults capture both streams under the caller's own
// environment, so a row names only what it changes.
struct RunCase {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::string> environment = current_environment();
  Output out = Output::capture;
  Output err = Output::capture;
  std::size_t limit = 64 * 1024;
  // Holds either the end of a child that ran or the reason why none did, so failures to start
  // share the table with ordinary runs.
  std::expected<Want, Failure> want;
};

// The limit rows fix the boundary: with a limit of 5, five bytes are kept whole and uncut, while
// 100000 bytes leave xxxxx and set the cut flag. The cut row also expects exit status 0, so the
// child must be able to write past the limit without stalling or dying of a broken pipe. The
// discarded row has no output to compare and answers through its exit status; its $$ names the
// outer shell, as the command substitution has a pipe of its own for output.
const RunCase kRuns[] = {
    {.name = "exit_status", .argv = {"/bin/sh", "-c", "exit 3"}, .want = Want{.code = 3}},
    {.name = "signal",
     .argv = {"/bin/sh", "-c", "kill -9 $$"},
     .want = Want{.signalled = true, .code = 9}},
    // A name without a slash is found on the search path.
    {.name = "name_on_path", .argv = {"sh", "-c", "echo hi"}, .want = Want{.out = "hi\n"}},
    {.name = "missing_program",
     .argv = {"/nonexistent/program"},
     .want = std::unexpected(Failure::not_started)},
    {.name = "missing_name",
     .argv = {"no-such-program-anywhere"},
     .want = std::unexpected(Failure::not_started)},
    {.name = "nothing_to_run", .argv = {}, .want = std::unexpected(Failure::no_program)},
    // No shell reads the arguments: quotes, variables and separators arrive as written.
    {.name = "arguments_as_given",
     .argv = {"/usr/bin/printf", "%s|", "a b", "$HOME", "'q'", "x;y", ""},
     .want = Want{.out = "a b|$HOME|'q'|x;y||"}},
    {.name = "environment_as_given",
     .argv = {"/usr/bin/env"},
     .environment = {"A=1", "B=two words"},
     .want = Want{.out = "A=1\nB=two words\n"}},
    {.name = "empty_environment", .argv = {"/usr/bin/env"}, .environment = {}, .want = Want{}},
    // A child that reads its input sees its end at once.
    {.name = "empty_input", .argv = {"/bin/cat"}, .want = Want{}},
    {.name = "output_cut_at_the_limit",
     .argv = {"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\0' x"},
     .limit = 5,
     .want = Want{.out = "xxxxx", .out_cut = true}},
    {.name = "exactly_the_limit",
     .argv = {"/bin/sh", "-c", "printf 12345"},
     .limit = 5,
     .want = Want{.out = "12345"}},
    // A child that fills its error pipe before it writes its answer does not stall.
    {.name = "both_streams_read",
     .argv = {"/bin/sh", "-c", "head -c 300000 /dev/zero >&2; echo done"},
     .limit = 1000000,
     .want = Want{.out = "done\n", .err_size = 300000}},
    {.name = "discarded_streams",
     .argv = {"/bin/sh", "-c",
              "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
              "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]"},
     .out = Output::discard,
     .err = Output::discard,
     .want = Want{}},
    // What the child wrote before it ended is kept, though a child of its own holds the pipe.
    {.name = "grandchild_holds_the_pipe",
     .argv = {"/bin/sh", "-c", "sleep 5 & echo done"},
     .want = Want{.out = "done\n"}},
};

void PrintTo(const RunCase& row, std::ostream* os) {
  *os << row.name;
}

class ChildRun : public testing::TestWithParam<RunCase> {};

TEST_P(ChildRun, EndsAsTheRowSays) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  // No deadline or clock is passed, so these rows rely on the defaults for both.
  const auto ran = run(Request{.argv = c.argv,
                               .environment = c.environment,
                               .out = c.out,
                               .err = c.err,
                               .output_limit = c.limit});
  if (!c.want) {
    // The streamed value is evaluated only when the assertion fails, which is when the run has a
    // result to read. The success path below uses error_text in the same way.
    ASSERT_FALSE(ran) << ran->code;
    EXPECT_EQ(ran.error().failure, c.want.error());
    return;
  }
  ASSERT_TRUE(ran) << error_text(ran.error());
  EXPECT_EQ(ran->signalled, c.want->signalled);
  EXPECT_EQ(ran->code, c.want->code);
  EXPECT_EQ(ran->out, c.want->out);
  EXPECT_EQ(ran->out_cut, c.want->out_cut);
  EXPECT_EQ(ran->err.size(), c.want->err_size);
  // Holds for the whole table, because no row writes more to its error stream than its limit
  // allows.
  EXPECT_FALSE(ran->err_cut);
}

INSTANTIATE_TEST_SUITE_P(Table, ChildRun, testing::ValuesIn(kRuns),
                         [](const auto& row) { return std::string(row.param.name); });

struct TextCase {
  const char* name;
  Error error;
  const char* want;
};

// The error number supplies the reason only where the system refused the start, as with ENOENT.
// The other two failures carry 0 and have a fixed text, and without a program there is no name to
// put in front.
const TextCase kTexts[] = {
    {.name = "not_started",
     .error = {.failure = Failure::not_started, .program = "/usr/bin/pkexec", .error = ENOENT},
     .want = "/usr/bin/pkexec: No such file or directory"},
    {.name = "deadline",
     .error = {.failure = Failure::deadline, .program = "gdbus", .error = 0},
     .want = "gdbus: still running at its deadline"},
    {.name = "no_program",
     .error = {.failure = Failure::no_program, .program = "", .error = 0},
     .want = "no program to run"},
};

TEST(ChildErrorText, NamesTheProgramAndTheReason) {
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text(c.error), c.want);
  }
}

// No child is left unreaped behind a run.
void expect_no_child_left() {
  int status = 0;
  // With WNOHANG, waitpid gives 0 for a child still running and a pid for one that has ended
  // unreaped. Only -1 with ECHILD proves that there is none, which also requires that earlier
  // tests left no child behind.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The clock passed to run already stands at the deadline, so the test need not wait five real
// seconds, let alone the thirty of the sleep. It also fixes the edge: a time equal to the deadline
// counts as reached.
TEST(ChildDeadline, AChildStillRunningIsKilledAndReaped) {
  const Instant start{};
  const auto ran = run(Request{.argv = {"/bin/sleep", "30"},
                               .environment = current_environment(),
                               .out = Output::capture,
                               .err = Output::capture,
                               .output_limit = 1024,
                               .deadline = start + 5s},
                       [&] { return start + 5s; });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().failure, Failure::deadline);
  expect_no_child_left();
}

// The clock stands still at the start, so the deadline cannot arrive however slow the machine is.
TEST(ChildDeadline, AChildThatEndsBeforeItIsNotTouched) {
  const Instant start{};
  const auto ran = run(Request{.argv = {"/bin/sh", "-c", "echo ok"},
                               .environment = current_environment(),
                               .out = Output::capture,
                               .err = Output::capture,
                               .output_limit = 1024,
                               .deadline = start + 5s},
                       [&] { return start; });
  ASSERT_TRUE(ran) << error_text(ran.error());
  EXPECT_TRUE(ran->succeeded());
  EXPECT_EQ(ran->out, "ok\n");
  expect_no_child_left();
}

// A descriptor opened without close-on-exec, as a library on another thread may hold one.
TEST(ChildDescriptors, NoneOfOursReachesTheChild) {
  const int leaked = ::open("/dev/null", O_RDONLY);
  // A number below 3 would be a standard stream, which the child has in any case, and the check
  // would prove nothing.
  ASSERT_GE(leaked, 3);
  // A descriptor keeps its number across fork and exec, so the child looks for the same number in
  // its own table and exits with 0 when it is absent.
  const auto ran =
      run(Request{.argv = {"/bin/sh", "-c", "test ! -e /proc/$$/fd/" + std::to_string(leaked)},
                  .environment = current_environment()});
  ::close(leaked);
  // Checked after the close, since a failed ASSERT leaves the test at once and would keep the
  // descriptor open.
  ASSERT_TRUE(ran) << error_text(ran.error());
  EXPECT_TRUE(ran->succeeded());
}

TEST(ChildDescriptors, AnInheritedStreamIsOurs) {
  std::error_code ec;
  // Notes where our own error stream leads, whatever the test was started with, to compare with
  // what the child sees.
  const auto ours = std::filesystem::read_symlink("/proc/self/fd/2", ec);
  ASSERT_FALSE(ec) << ec.message();
  // readlink prints one line for each operand in order: the inherited error stream first, then the
  // input, which is /dev/null.
  const auto ran = run(Request{.argv = {"/bin/sh", "-c", "readlink /proc/$$/fd/2 /proc/$$/fd/0"},
                               .environment = current_environment(),
                               .out = Output::capture,
                               .err = Output::inherit,
                               .output_limit = 1024});
  ASSERT_TRUE(ran) << error_text(ran.error());
  EXPECT_EQ(ran->out, ours.string() + "\n/dev/null\n");
}

// Exit status for a failed setup, kept apart from the 0, 1 and 2 that the bodies return.
constexpr int kNoFilter = 100;

// Runs `body` in a forked process where pidfd_open fails as on a kernel without it, so that runs
// take the way without a pidfd, and expects it to answer 0. A run that waits for good ends at the
// alarm.
void expect_without_pidfd(const std::function<int()>& body) {
  // A seccomp filter cannot be taken off again and passes to children, so it is installed in a
  // forked process that ends with the body. The tests after it keep a working pidfd_open.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Loads the system call number and compares it with pidfd_open. On a match the next statement
    // answers ENOSYS; otherwise the jump skips one statement and the call is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{.len = std::size(filter), .filter = filter};
    // Without privileges, a filter is accepted only after no_new_privs is set, so the order
    // matters. The last call tries pidfd_open to confirm that it now fails.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ||
        ::syscall(SYS_pidfd_open, ::getpid(), 0) != -1) {
      ::_exit(kNoFilter);
    }
    ::alarm(20);
    ::_exit(body());
  }
  int status = 0;
  // Must come before the wait: after a failed fork pid is -1, and waitpid would take that as any
  // child.
  ASSERT_GT(pid, 0) << std::strerror(errno);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), kNoFilter) << "pidfd_open could not be made to fail";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The sleep inherits the output pipe and holds it open for 30 seconds. A run that waited for the
// end of the pipe would meet the 20 second alarm first and be reported as ended by a signal.
TEST(ChildWithoutPidfd, TheWaitEndsWithTheChildThoughItsChildHoldsThePipe) {
  expect_without_pidfd([] {
    const auto ran = run(Request{.argv = {"/bin/sh", "-c", "sleep 30 & echo $!"},
                                 .environment = current_environment(),
                                 .out = Output::capture});
    if (!ran || !ran->succeeded()) return 1;
    // Still asleep: the run did not wait for it.
    const pid_t sleeper = std::stoi(ran->out);
    // The signal does two jobs: its success shows that the sleeper still exists, and it keeps the
    // process from outliving the test.
    const bool asleep = ::kill(sleeper, SIGKILL) == 0;
    return asleep ? 0 : 2;
  });
}

// The output is larger than a pipe holds by default, so the child can reach its exit 4 only if the
// run reads while it is still writing.
TEST(ChildWithoutPidfd, OutputAndTheEndAreKept) {
  expect_without_pidfd([] {
    const auto ran = run(Request{.argv = {"/bin/sh", "-c", "head -c 300000 /dev/zero; exit 4"},
                                 .environment = current_environment(),
                                 .out = Output::capture,
                                 .output_limit = 1000000});
    return ran && ran->code == 4 && ran->out.size() == 300000 ? 0 : 1;
  });
}

TEST(ChildWithoutPidfd, AChildStillRunningAtTheDeadlineIsKilled) {
  // The body answers with a number because a failed expectation inside the forked process would
  // not reach the parent's test result.
  expect_without_pidfd([] {
    const Instant start{};
    const auto ran = run(Request{.argv = {"/bin/sleep", "30"},
                                 .environment = current_environment(),
                                 .out = Output::capture,
                                 .deadline = start + 5s},
                         [&] { return start + 5s; });
    int status = 0;
    // errno is read straight after the waitpid that sets it, before another call can change it.
    const bool none_left = ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
    return !ran && ran.error().failure == Failure::deadline && none_left ? 0 : 1;
  });
}

}  // namespace
}  // namespace rurored::child
