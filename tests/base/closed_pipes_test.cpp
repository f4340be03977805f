// A write to a closed pipe fails instead of ending the process, and the programs it starts get
// the pipe's signal back at its default.
#include "base/closed_pipes.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "base/child_process.hpp"

namespace rurored::closed_pipes {
namespace {

// Whether SIGPIPE's bit is set in the mask that /proc/PID/status gives on the line starting with
// `name` ("SigIgn:\t0000000000001000").
bool pipe_bit_in(const std::string& status, const std::string& name) {
  const auto at = status.find(name);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << name << " in " << status;
    return true;
  }
  const unsigned long long mask = std::stoull(status.substr(at + name.size()), nullptr, 16);
  return (mask >> (SIGPIPE - 1) & 1U) != 0;
}

class ClosedPipes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &kept_), 0); }
  void TearDown() override { ::sigaction(SIGPIPE, &kept_, nullptr); }

 private:
  struct sigaction kept_ {};
};

TEST_F(ClosedPipes, AWriteWithNoReaderFailsAndTheProcessGoesOn) {
  // In a child of its own, so that a process the signal ends fails only this test.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    survive();
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(3);
    ::close(ends[0]);
    const bool failed = ::write(ends[1], "x", 1) == -1 && errno == EPIPE;
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ClosedPipes, AProgramStartedAfterwardsHasTheSignalAtItsDefault) {
  // Where the process had ignored the signal before, as it used to.
  std::signal(SIGPIPE, SIG_IGN);
  survive();
  const auto ran =
      child::run({.argv = {"/bin/sh", "-c", "grep -E '^Sig(Ign|Cgt):' /proc/self/status"},
                  .environment = {"PATH=/usr/bin:/bin"},
                  .out = child::Output::capture});
  ASSERT_TRUE(ran);
  ASSERT_TRUE(ran->succeeded()) << ran->err;
  EXPECT_FALSE(pipe_bit_in(ran->out, "SigIgn:"));
  EXPECT_FALSE(pipe_bit_in(ran->out, "SigCgt:"));
}

}  // namespace
}  // namespace rurored::closed_pipes
