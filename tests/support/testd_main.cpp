// The scripted daemon as a program, so the whole application can run against it:
//   testd --socket PATH [--scenario FILE] [--requests FILE]
// Prints "listening on PATH" once ready. SIGHUP reads the scenario again and announces the state
// on the notification stream; SIGUSR1 writes every request received so far to the requests file,
// one JSON object a line ({"method", "target", "body"}), and so does the end; SIGUSR2 announces a
// finished sign-in (LoginFinished) on the notification stream; SIGTERM or SIGINT
// ends it with status 0.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/scenario.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

struct Arguments {
  std::string socket;
  std::string scenario;
  std::string requests;
};

bool parse_arguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return false;
    if (flag == "--socket") {
      arguments.socket = argv[++i];
    } else if (flag == "--scenario") {
      arguments.scenario = argv[++i];
    } else if (flag == "--requests") {
      arguments.requests = argv[++i];
    } else {
      return false;
    }
  }
  return !arguments.socket.empty();
}

bool load(const std::string& file, testd::TestDaemon& daemon) {
  auto scenario = testd::read_scenario(file);
  if (!scenario) {
    std::fprintf(stderr, "testd: %s\n", scenario.error().c_str());
    return false;
  }
  testd::apply(*scenario, daemon);
  return true;
}

// Whole or not at all: a reader never sees half a log.
void write_requests(const std::string& file, const testd::TestDaemon& daemon) {
  if (file.empty()) return;
  const std::string partial = file + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    for (const auto& request : daemon.requests()) {
      out << nlohmann::json{{"method", request.method},
                            {"target", request.target},
                            {"body", request.body}}
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
          << '\n';
    }
    if (!out) {
      std::fprintf(stderr, "testd: cannot write %s\n", partial.c_str());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) std::fprintf(stderr, "testd: cannot write %s: %s\n", file.c_str(), ec.message().c_str());
}

void announce_state(testd::TestDaemon& daemon) {
  const auto status = daemon.status();
  const auto state = status.is_object() ? status.find("BackendState") : status.end();
  daemon.publish({{"State", state != status.end() ? *state : nlohmann::json()}});
}

int run(int argc, char** argv) {
  Arguments arguments;
  if (!parse_arguments(argc, argv, arguments)) {
    std::fprintf(stderr, "usage: testd --socket PATH [--scenario FILE] [--requests FILE]\n");
    return 2;
  }
  // Blocked before the daemon's thread starts, so that only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto started = testd::TestDaemon::start({.socket_path = arguments.socket});
  if (!started) {
    std::fprintf(stderr, "testd: %s\n", started.error().c_str());
    return 1;
  }
  auto& daemon = **started;
  if (!arguments.scenario.empty() && !load(arguments.scenario, daemon)) return 1;
  std::printf("listening on %s\n", daemon.socket_path().c_str());
  std::fflush(stdout);

  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    if (received == SIGUSR1) {
      write_requests(arguments.requests, daemon);
      continue;
    }
    if (received == SIGUSR2) {
      daemon.publish({{"LoginFinished", nlohmann::json::object()}});
      continue;
    }
    if (received != SIGHUP) break;
    if (!arguments.scenario.empty() && load(arguments.scenario, daemon)) announce_state(daemon);
  }
  write_requests(arguments.requests, daemon);
  return 0;
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
