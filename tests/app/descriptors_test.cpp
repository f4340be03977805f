// Children inherit none of the application's descriptors.
#include "engine_fixture.hpp"

#include <fstream>

#include "localapi/ipn_bus_watcher.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;
using engine_testing::EngineFixture;

using Descriptors = EngineFixture;

TEST_F(Descriptors, AChildSeesNoSocketOfOurs) {
  char pattern[] = "/tmp/rurored-fds-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string out = dir + "/sockets";
  // The child runs while a stream subscription holds its socket open.
  auto child = [&]() -> asio::awaitable<int> {
    auto watcher = co_await engine->client().watch_ipn_bus(localapi::WATCH_MASK);
    if (!watcher) co_return -1;
    conflict::SpawnRunner spawn;
    co_return spawn.run({"sh", "-c",
                         "n=0; for f in /proc/$$/fd/*; do case $(readlink $f) in socket:*) "
                         "n=$((n+1));; esac; done; echo $n > " +
                             out});
  };
  ASSERT_EQ(run(child()), 0);
  std::ifstream in(out);
  int sockets = -1;
  in >> sockets;
  EXPECT_EQ(sockets, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rurored
