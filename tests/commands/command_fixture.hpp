#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "app/commands/handler.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/snapshot.hpp"
#include "tests/app/engine_fakes.hpp"
#include "tests/app/engine_fixture.hpp"
#include "tests/autostart/autostart_fixture.hpp"
#include "tests/support/recording_desktop.hpp"
#include "tests/support/test_daemon.hpp"
#include "tests/support/virtual_clock.hpp"

namespace rurored::command_testing {

using json = nlohmann::json;
using Outcome = std::expected<json, std::string>;

// An answer as the page reads it: JSON text passed on unchanged is read as a value.
inline Outcome read_back(const std::expected<shell::Value, std::string>& answer) {
  if (!answer) return std::unexpected(answer.error());
  if (const auto* value = std::get_if<json>(&*answer)) return *value;
  return json::parse(*std::get<shell::JsonText>(*answer).text);
}

// One call of a command as the page makes it: every answer it gets, and on which thread.
class Call {
 public:
  void record(const std::expected<shell::Value, std::string>& answer) {
    std::lock_guard lock(mutex_);
    if (answer && std::holds_alternative<shell::JsonText>(*answer)) {
      texts_.push_back(std::get<shell::JsonText>(*answer).text);
    }
    answers_.push_back(read_back(answer));
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // The first answer, waiting for it up to a generous bound; none when it never comes.
  [[nodiscard]] std::optional<Outcome> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !answers_.empty(); });
    if (answers_.empty()) return std::nullopt;
    return answers_.front();
  }
  // The answers that were JSON text passed on unchanged, as handed to the reply.
  [[nodiscard]] std::vector<std::shared_ptr<const std::string>> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  [[nodiscard]] std::size_t count() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }
  [[nodiscard]] std::thread::id thread() const {
    std::lock_guard lock(mutex_);
    return threads_.empty() ? std::thread::id{} : threads_.front();
  }
  bool handled = false;
  bool untouched = false;  // the handler left the reply unanswered (an unknown name)

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> answers_;
  std::vector<std::shared_ptr<const std::string>> texts_;
  std::vector<std::thread::id> threads_;
};

// The real command handler over a recording desktop, with the engine talking to the scripted
// daemon on a real socket.
struct CommandFixture : ::testing::Test {
  std::unique_ptr<testd::TestDaemon> server;
  asio::io_context engine_context;  // the wake signal's executor; the refresh loop is not running
  testing::RecordingShell shell;
  // Commands run on the runtime's worker threads, which the test does not drive: time stands
  // still and every sleep ends at once, so nothing here waits for real time.
  testing::VirtualClock clock;
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  std::unique_ptr<daemon::Daemon> engine;
  // After the engine: its runtime stops before the engine and its collaborators go.
  testing::RecordingDesktop desktop;

  // The autostart commands see only entries under here.
  autostart_testing::TempDir config;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment;

  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "APPIMAGE"}) {
      const char* value = std::getenv(name);
      saved_environment.emplace_back(name,
                                     value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (config.path() / "user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (config.path() / "system").c_str(), 1);
    ::unsetenv("APPIMAGE");
    auto started = testd::TestDaemon::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    engine = std::make_unique<daemon::Daemon>(localapi::Client(server->socket_path()), shell, clock,
                                              probe, engine_context.get_executor());
  }

  void TearDown() override {
    if (server) server->release_held();
    desktop.drain_runtime();
    for (const auto& [name, value] : saved_environment) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // Invokes `name` through the handler, as the shell does on the main thread.
  std::shared_ptr<Call> invoke(std::string name, json args = json::object()) {
    auto call = std::make_shared<Call>();
    shell::Invocation invocation{
        std::move(name), std::move(args),
        shell::Reply(
            [call](std::expected<shell::Value, std::string> answer) { call->record(answer); })};
    call->handled = commands::handle(desktop, *engine, invocation);
    call->untouched = !invocation.reply.answered();
    if (!call->handled) invocation.reply.error("Command " + invocation.name + " not found");
    return call;
  }

  // Invokes and waits for the answer.
  Outcome answer(std::string name, json args = json::object()) {
    auto call = invoke(std::move(name), std::move(args));
    auto outcome = call->wait();
    if (!outcome) return std::unexpected("no answer");
    return *outcome;
  }

  // Requests the daemon received that change something, as "METHOD target body".
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) {
      if (r.method == "GET") continue;
      out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
    }
    return out;
  }

  [[nodiscard]] std::size_t request_count() const { return server->requests().size(); }
};

inline json snapshot_json(const daemon::Snapshot& snapshot) {
  return json::parse(daemon::to_json_text(snapshot));
}

inline json running_status() {
  return engine_testing::status_json("Running");
}

}  // namespace rurored::command_testing
