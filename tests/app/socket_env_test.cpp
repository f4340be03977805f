// Which socket the engine's client uses, from VEVODIVO_SOCKET.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/daemon/daemon.hpp"

namespace rurored {
namespace {

struct EnvCase {
  const char* name;
  // nullopt removes the variable, while an empty string sets it to nothing; both rows expect the
  // default path.
  std::optional<std::string> value;
  std::string socket;
};

void PrintTo(const EnvCase& row, std::ostream* os) {
  *os << row.name;
}

const EnvCase kCases[] = {
    {"unset", std::nullopt, "/run/vevodivo/derudarid.sock"},
    {"empty", "", "/run/vevodivo/derudarid.sock"},
    {"not_utf8", "/tmp/\xff.sock", "/run/vevodivo/derudarid.sock"},
    // Used verbatim: no trimming, no checks.
    {"path", " /tmp/x.sock ", " /tmp/x.sock "},
};

class SocketEnvTest : public ::testing::TestWithParam<EnvCase> {};

// The environment belongs to the whole process, so each row sets or removes the variable first and
// removes it at the end.
TEST_P(SocketEnvTest, ChoosesTheSocket) {
  const EnvCase& c = GetParam();
  if (c.value) {
    ::setenv("VEVODIVO_SOCKET", c.value->c_str(), 1);
  } else {
    ::unsetenv("VEVODIVO_SOCKET");
  }
  // EXPECT, not ASSERT: a mismatch must still reach the unsetenv below, or the value would leak
  // into later tests.
  EXPECT_EQ(daemon::Daemon::client_from_environment().socket_path(), c.socket);
  ::unsetenv("VEVODIVO_SOCKET");
}

INSTANTIATE_TEST_SUITE_P(Environment, SocketEnvTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rurored
