#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "app/daemon/daemon.hpp"
#include "app/lib/engine_shell.hpp"
#include "app/tray/tray_core.hpp"
#include "tests/app/engine_fakes.hpp"
#include "tests/support/recording_desktop.hpp"
#include "tests/support/test_daemon.hpp"
#include "tests/support/virtual_clock.hpp"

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

// A recording desktop with the engine against the scripted daemon and the tray, wired as start-up
// wires them: the engine's shell is the application's, and its tray rebuild is the tray's. The
// tray's update calls are the test's own (`set_offer`, nothing for the update items).
struct TrayFixture : ::testing::Test {
  std::unique_ptr<testd::TestDaemon> server;
  // The engine's own wake-ups.
  asio::io_context engine_context;
  std::unique_ptr<RecordingDesktop> desktop = std::make_unique<RecordingDesktop>();
  app::EngineShell shell{*desktop, [this](std::uint64_t number, const daemon::Snapshot& snapshot) {
                           tray->rebuild(number, snapshot);
                         }};
  // Sleeps end at once: the login poller's pauses cost the tests nothing.
  testing::VirtualClock clock;
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  std::unique_ptr<daemon::Daemon> engine;
  std::unique_ptr<rurored::tray::Tray> tray;

  void SetUp() override {
    auto started = testd::TestDaemon::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    engine = std::make_unique<daemon::Daemon>(localapi::Client(server->socket_path()), shell, clock,
                                              probe, engine_context.get_executor());
    tray = std::make_unique<rurored::tray::Tray>(links());
  }

  void TearDown() override {
    desktop->drain_runtime();
    desktop.reset();  // joins the workers before the engine and the tray go
  }

  // What the tray reaches, with `updates` as its update calls (the offer's when none).
  rurored::tray::Links links(rurored::tray::UpdateCalls updates = {}) {
    if (!updates.offer) updates.offer = [this] { return offer(); };
    return {.desktop = *desktop, .engine = *engine, .updates = std::move(updates)};
  }

  // The update on offer, as the tray reads it.
  void set_offer(std::optional<std::string> version) {
    std::lock_guard lock(offer_mutex_);
    offer_ = std::move(version);
  }
  std::optional<std::string> offer() const {
    std::lock_guard lock(offer_mutex_);
    return offer_;
  }

  // Requests the daemon received, as "METHOD target body".
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) {
      out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
    }
    return out;
  }

 private:
  mutable std::mutex offer_mutex_;
  std::optional<std::string> offer_;
};

}  // namespace rurored::tray_testing
