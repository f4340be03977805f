// How much memory the terminal status program takes for a status answer far larger than any real
// one: a single string value of 100 MB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sanitized.hpp"
#include "tests/support/test_daemon.hpp"

extern char** environ;

namespace rurored {
namespace {

using testing_support::kSanitized;

constexpr std::size_t kBodyBytes = std::size_t{100} << 20;

struct HugeField {
  const char* name;
  const char* key;  // the status member that carries the huge text; none: an error's whole body
  char fill = 'v';  // the huge text's byte
  std::size_t most_halves = 5;  // the peak's bound, in halves of the body
};

const HugeField kFields[] = {
    // Read and dropped: the decoded record takes the answer's bytes over, so they are held once.
    {.name = "dropped", .key = "AuthURL", .most_halves = 3},
    // Carried into the snapshot and its text: the text is sized ahead, never grown by copying.
    {.name = "shown", .key = "Version"},
    // An error answer's body is its message, which the snapshot shows: the body is read where it
    // lies and let go once the message is made from it, not copied on the way.
    {.name = "error_body", .key = nullptr, .most_halves = 3},
    // Control characters, which the snapshot's JSON writes six bytes each: the message keeps only
    // the head of a body no daemon sends.
    {.name = "error_body_of_controls", .key = nullptr, .fill = '\x01', .most_halves = 3},
    // Bytes that are not UTF-8, each of which decodes to three: only what the message can keep is
    // decoded.
    {.name = "error_body_not_utf8", .key = nullptr, .fill = '\xff', .most_halves = 3},
};

class StatusMemory : public ::testing::TestWithParam<HugeField> {};

// The daemon's answer with the member `field.key` holding `size` bytes of `field.fill`, ready to
// send; without a key, an error answer whose plain body is those bytes.
std::string huge_answer(nlohmann::json status, const HugeField& field, std::size_t size) {
  const char* key = field.key;
  if (key == nullptr) {
    return testd::encode_answer(500, std::string(size, field.fill), testd::Framing::length);
  }
  status[key] = "@";
  std::string body = status.dump();
  body.replace(body.find("\"@\""), 3, "\"" + std::string(size, field.fill) + "\"");
  return testd::encode_answer(200, body, testd::Framing::length);
}

TEST_P(StatusMemory, AHugeTextIsHeldAtMostTwiceAtOnce) {
  if (kSanitized) GTEST_SKIP() << "memory is shadowed under sanitizers";
  auto daemon = testd::TestDaemon::start();
  ASSERT_TRUE(daemon) << daemon.error();
  (*daemon)->script(
      testd::raw("/localapi/v0/status", huge_answer((*daemon)->status(), GetParam(), kBodyBytes)));
  // The child's peak counts this process's peak when it starts (posix_spawn shares our memory
  // until the exec): start it from what this process holds now, the answer and little else.
  { std::ofstream("/proc/self/clear_refs") << "5"; }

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
  // Shown: two copies at a time (the record, then the snapshot and its text) and a little for the
  // rest; a third copy anywhere passes the bound. Otherwise one copy and a little.
  EXPECT_LE(peak, GetParam().most_halves * kBodyBytes / 2) << (peak >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(HugeFields, StatusMemory, ::testing::ValuesIn(kFields),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurored
