#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "app/daemon/daemon.hpp"
#include "app/daemon/shell.hpp"
#include "app/update/updates.hpp"
#include "tests/app/engine_fakes.hpp"
#include "tests/support/recording_desktop.hpp"
#include "tests/support/test_daemon.hpp"
#include "tests/support/virtual_clock.hpp"
#include "tests/tray/desktop_shell.hpp"

namespace rurored::tray_testing {

using testing::RecordingDesktop;

// True once `done` holds; false after 10 s. For outcomes of tasks that run on worker threads.
inline bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A recording desktop with the engine registered against the scripted daemon, and the update
// state.
struct TrayFixture : ::testing::Test {
  std::unique_ptr<testd::TestDaemon> server;
  // The engine's own wake-ups; outlives the desktop, whose registry holds the engine.
  asio::io_context engine_context;
  std::unique_ptr<RecordingDesktop> desktop = std::make_unique<RecordingDesktop>();
  DesktopShell shell{*desktop};
  // Sleeps end at once: the login poller's pauses cost the tests nothing.
  testing::VirtualClock clock;
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  daemon::Daemon* engine = nullptr;
  rurored::update::Updates* updates = nullptr;

  void SetUp() override {
    auto started = testd::TestDaemon::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    engine = &desktop->state().manage(
        std::make_shared<daemon::Daemon>(localapi::Client(server->socket_path()), shell, clock,
                                         probe, engine_context.get_executor()));
    updates = &desktop->state().manage(std::make_shared<rurored::update::Updates>());
  }

  void TearDown() override {
    desktop->drain_runtime();
    desktop.reset();  // joins the workers before the daemon goes
  }

  // Requests the daemon received, as "METHOD target body".
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) {
      out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
    }
    return out;
  }
};

}  // namespace rurored::tray_testing
