// Refreshes once against the daemon and prints the status snapshot; with --watch, keeps the
// engine running and prints every change. Exits 0 once the snapshot is printed (also one that
// says the daemon is not reachable), 1 when the refresh failed or standard output could not be
// written, 2 for arguments it does not know.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "app/cli/console_shell.hpp"
#include "app/conflict/stock_client.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/refresh.hpp"
#include "app/daemon/tasks.hpp"
#include "base/closed_pipes.hpp"
#include "base/exception_text.hpp"

namespace rurored {
namespace {

constexpr std::string_view WATCH_FLAG = "--watch";
constexpr std::string_view USAGE_LINE = "usage: rurored-status [--watch]";
constexpr int FAILED = 1;
constexpr int USAGE = 2;

int run(int argc, char** argv) {
  closed_pipes::survive();
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  // A misspelt or misplaced flag must not pass for a plain run.
  if (args.size() > 1 || (args.size() == 1 && args.front() != WATCH_FLAG)) {
    std::cerr << USAGE_LINE << '\n';
    return USAGE;
  }
  const bool watch = !args.empty();
  std::optional<int> output_error;
  cli::ConsoleShell shell([watch, &output_error](int error) {
    std::cerr << "rurored-status: standard output: " << std::strerror(error) << '\n';
    // Watching never ends by itself, and its tasks use the engine below until the process ends:
    // end it here, as the pipe's signal would have.
    if (watch) std::_Exit(FAILED);
    output_error = error;
  });
  asio::io_context context;
  daemon::SystemClock clock;
  conflict::SpawnRunner runner;
  conflict::Probe probe(runner, clock);
  daemon::Daemon engine(daemon::Daemon::client_from_environment(), shell, clock, probe,
                        context.get_executor());
  if (watch) {
    daemon::start(engine, context.get_executor());
    context.run();
    return 0;
  }
  bool failed = false;
  asio::co_spawn(context, daemon::refresh(engine),
                 [&failed](std::exception_ptr failure, daemon::SharedSnapshot) {
                   if (!failure) return;
                   failed = true;
                   std::cerr << "refresh failed: " << exception_text(failure) << '\n';
                 });
  context.run();
  return failed || output_error ? FAILED : 0;
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
