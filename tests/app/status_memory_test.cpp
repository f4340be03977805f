// How much memory the terminal status program takes for a status answer far larger than any real
// one: a single string value of 100 MB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sanitized.hpp"
#include "tests/support/test_daemon.hpp"

extern char** environ;

namespace rurored {
namespace {

using testing_support::kSanitized;

constexpr std::size_t kBodyBytes = std::size_t{100} << 20;

TEST(StatusMemory, AHugeStatusAnswerPeaksWithinThreeTimesItsSize) {
  if (kSanitized) GTEST_SKIP() << "memory is shadowed under sanitizers";
  auto daemon = testd::TestDaemon::start();
  ASSERT_TRUE(daemon) << daemon.error();
  nlohmann::json status = (*daemon)->status();
  status["AuthURL"] = std::string(kBodyBytes, 'v');
  (*daemon)->set_status(std::move(status));

  const std::string socket = "VEVODIVO_SOCKET=" + (*daemon)->socket_path();
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  env.push_back(const_cast<char*>(socket.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(RURORED_STATUS_BINARY), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, RURORED_STATUS_BINARY, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int wait_status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &wait_status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << wait_status;

  const auto peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB
  std::printf("peak resident size %zu MiB for a body of %zu MiB\n", peak >> 20, kBodyBytes >> 20);
  EXPECT_LE(peak, 3 * kBodyBytes) << (peak >> 20) << " MiB";
}

}  // namespace
}  // namespace rurored
