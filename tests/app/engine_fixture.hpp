#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>

#include <asio/co_spawn.hpp>

#include "app/daemon/daemon.hpp"
#include "engine_fakes.hpp"
#include "tests/support/test_daemon.hpp"
#include "tests/support/virtual_clock.hpp"

namespace rurored::engine_testing {

// The engine wired to the scripted daemon over a real socket, a recording shell, a virtual clock
// and a scripted pgrep.
struct EngineFixture : ::testing::Test {
  std::unique_ptr<testd::TestDaemon> server;
  asio::io_context context;
  testing::RecordingShell shell;
  testing::VirtualClock clock{context};
  FakeRunner runner;
  conflict::Probe probe{runner, clock};
  std::optional<daemon::Daemon> engine;

  void SetUp() override {
    auto started = testd::TestDaemon::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    engine.emplace(localapi::Client(server->socket_path()), shell, clock, probe,
                   context.get_executor());
  }

  // Runs one coroutine of the engine to completion, real I/O included.
  template <class T>
  T run(asio::awaitable<T> task) {
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
      failure = e;
      if (!e) result.emplace(std::move(value));
    });
    context.restart();
    while (!result && !failure) context.run_one();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

  // Requests the daemon received, as "METHOD target body".
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) {
      out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
    }
    return out;
  }

  void conflict_running(bool on) { runner.exit_status = on ? 0 : 1; }
};

inline nlohmann::json status_json(std::string backend_state) {
  return {{"Version", "1.2.3"},
          {"BackendState", std::move(backend_state)},
          {"Self",
           {{"ID", "self"},
            {"HostName", "laptop"},
            {"DNSName", "laptop.example.ts.net."},
            {"OS", "linux"},
            {"TailscaleIPs", {"100.64.0.1"}}}}};
}

}  // namespace rurored::engine_testing
