// Refreshes once against the daemon and prints the status snapshot; with --watch, keeps the
// engine running and prints every change.
#include <csignal>
#include <cstring>
#include <iostream>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "app/cli/console_shell.hpp"
#include "app/conflict/stock_client.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/refresh.hpp"
#include "app/daemon/tasks.hpp"

namespace rurored {
namespace {

int run(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const bool watch = argc > 1 && std::strcmp(argv[1], "--watch") == 0;
  asio::io_context context;
  cli::ConsoleShell shell;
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
  asio::co_spawn(context, daemon::refresh(engine),
                 [](std::exception_ptr failure, daemon::SharedSnapshot) {
                   if (failure) std::cerr << "refresh failed\n";
                 });
  context.run();
  return 0;
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
