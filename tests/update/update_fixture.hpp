#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "app/daemon/daemon.hpp"
#include "app/update/updates.hpp"
#include "tests/app/engine_fakes.hpp"
#include "tests/support/recording_desktop.hpp"
#include "tests/support/virtual_clock.hpp"

namespace rurored::update_testing {

using CheckAnswer = std::expected<std::optional<std::string>, std::string>;
using InstallAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

// A facility that answers from a script and takes virtual time over its work.
class ScriptedFacility final : public update::Facility {
 public:
  explicit ScriptedFacility(daemon::Clock& clock) : clock_(clock) {}

  asio::awaitable<CheckAnswer> check(shell::Desktop&) override {
    ++checks_run;
    if (check_takes.count() > 0) co_await clock_.sleep_for(check_takes);
    if (check_throws) throw std::runtime_error("facility failed");
    co_return next(checks, CheckAnswer(std::nullopt));
  }
  asio::awaitable<InstallAnswer> install(shell::Desktop&) override {
    ++installs_run;
    if (install_takes.count() > 0) co_await clock_.sleep_for(install_takes);
    co_return next(installs, InstallAnswer(std::nullopt));
  }

  std::deque<CheckAnswer> checks;  // answered in order; nothing newer once used up
  std::deque<InstallAnswer> installs;
  std::chrono::nanoseconds check_takes{0};
  std::chrono::nanoseconds install_takes{0};
  bool check_throws = false;
  int checks_run = 0;
  int installs_run = 0;

 private:
  template <class T>
  static T next(std::deque<T>& script, T otherwise) {
    if (script.empty()) return otherwise;
    T answer = std::move(script.front());
    script.pop_front();
    return answer;
  }

  daemon::Clock& clock_;
};

// A configured application on a recording desktop: the engine with a recording shell and a
// virtual clock, the update state with a scripted facility; a changed offer rebuilds the shell's
// tray from the stored snapshot, as start-up connects it.
struct UpdateFixture : ::testing::Test {
  asio::io_context context;
  testing::RecordingShell shell;
  testing::VirtualClock clock{context};
  engine_testing::FakeRunner runner;
  conflict::Probe probe{runner, clock};
  std::shared_ptr<ScriptedFacility> facility = std::make_shared<ScriptedFacility>(clock);
  // Before the desktop, whose runtime stops before they go.
  std::unique_ptr<daemon::Daemon> engine;
  std::unique_ptr<update::Updates> updates;
  testing::RecordingDesktop desktop;

  void SetUp() override {
    desktop.plugins["updater"] = {
        {"endpoints", {"https://dl.example/vevodivo-rurored/latest.json"}},
        {"pubkey", "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk="}};
    engine = std::make_unique<daemon::Daemon>(localapi::Client("/nonexistent/socket"), shell, clock,
                                              probe, context.get_executor());
    updates = std::make_unique<update::Updates>(desktop, *engine, facility, [this] {
      const auto stored = engine->stored();
      shell.rebuild_tray(stored.number, *stored.snapshot);
    });
  }

  // Starts `task` on the test's context and runs what is ready; a result once it has ended.
  template <class T>
  std::shared_ptr<std::optional<T>> spawn(asio::awaitable<T> task) {
    auto result = std::make_shared<std::optional<T>>();
    asio::co_spawn(context, std::move(task), [result](std::exception_ptr e, T value) {
      if (e) std::rethrow_exception(e);
      result->emplace(std::move(value));
    });
    clock.settle();
    return result;
  }
  std::shared_ptr<bool> spawn(asio::awaitable<void> task) {
    auto done = std::make_shared<bool>(false);
    asio::co_spawn(context, std::move(task), [done](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
      *done = true;
    });
    clock.settle();
    return done;
  }

  std::expected<void, std::string> check(bool interactive) {
    auto result = spawn(update::check(*updates, interactive));
    EXPECT_TRUE(result->has_value()) << "the check did not end";
    return result->value_or(std::unexpected("did not end"));
  }

  [[nodiscard]] std::vector<testing::RecordingShell::Notice> notices() const {
    return shell.notices;
  }
};

inline testing::RecordingShell::Notice available_notice(const std::string& version) {
  return {"Vevodivo Rurored " + version + " is available",
          "Choose \"Install update\u2026\" in the Vevodivo menu."};
}

}  // namespace rurored::update_testing
