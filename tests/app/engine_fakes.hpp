#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/clock.hpp"
#include "app/daemon/shell.hpp"
#include "app/daemon/snapshot.hpp"

namespace rurored::engine_testing {

// Records everything the engine asks of the desktop.
class FakeShell final : public daemon::Shell {
 public:
  struct Notice {
    std::string title;
    std::string body;
    friend bool operator==(const Notice&, const Notice&) = default;
  };

  // Both drop a number older than the last applied, as the desktop shell does on its main
  // thread, so a test sees exactly what would be on screen.
  void emit_status(std::uint64_t number, std::shared_ptr<const std::string> payload) override {
    std::lock_guard lock(mutex_);
    if (number < emitted_number_) return;
    emitted_number_ = number;
    events.emplace_back("status-changed", *payload);
  }
  void rebuild_tray(std::uint64_t number, const daemon::Snapshot& snapshot) override {
    std::lock_guard lock(mutex_);
    if (number < tray_number_) return;
    tray_number_ = number;
    trays.push_back(snapshot);
  }
  std::expected<void, std::string> show_notification(std::string_view title,
                                                     std::string_view body) override {
    std::lock_guard lock(mutex_);
    if (notifications_throw) throw std::runtime_error("notification server crashed");
    if (notification_failure) return std::unexpected(*notification_failure);
    notices.push_back({std::string(title), std::string(body)});
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened.emplace_back(url);
    if (open_failure) return std::unexpected(*open_failure);
    return {};
  }
  std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }
  void log_line(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines.emplace_back(line);
  }

  std::vector<std::pair<std::string, std::string>> events;
  std::vector<daemon::Snapshot> trays;
  std::vector<Notice> notices;
  std::vector<std::string> opened;
  std::vector<std::string> lines;
  std::optional<std::string> notification_failure;
  bool notifications_throw = false;  // as a library might, instead of returning an error
  std::optional<std::string> open_failure;
  std::optional<std::filesystem::path> data_dir;

 private:
  std::mutex mutex_;
  std::uint64_t emitted_number_ = 0;
  std::uint64_t tray_number_ = 0;
};

// Virtual time: sleeps end only when the test advances the clock past them. Single-threaded:
// the test drives the io_context between steps.
class FakeClock final : public daemon::Clock {
 public:
  explicit FakeClock(asio::io_context& context) : context_(context) {}

  Monotonic monotonic_now() const override { return Monotonic{} + elapsed_; }
  localapi::types::Instant utc_now() const override {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed_).count();
    return {utc_start_ + ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000)};
  }
  asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration) override {
    auto sleeper = std::make_shared<Sleeper>(
        Sleeper{elapsed_ + duration, asio::steady_timer(co_await asio::this_coro::executor,
                                                        asio::steady_timer::time_point::max())});
    sleepers_.push_back(sleeper);
    (void)co_await sleeper->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    sleeper->done = true;
  }

  // Runs every handler that is ready now.
  void settle() {
    context_.restart();
    context_.poll();
  }

  // Moves time forward to `target`, waking each sleeper at its own instant, in order.
  void advance_to(std::chrono::nanoseconds target) {
    settle();
    for (;;) {
      std::erase_if(sleepers_, [](const auto& s) { return s->done; });
      auto next = std::min_element(sleepers_.begin(), sleepers_.end(),
                                   [](const auto& a, const auto& b) { return a->due < b->due; });
      if (next == sleepers_.end() || (*next)->due > target) break;
      auto sleeper = *next;
      sleepers_.erase(next);
      elapsed_ = std::max(elapsed_, sleeper->due);
      sleeper->timer.cancel();
      settle();
    }
    elapsed_ = std::max(elapsed_, target);
    settle();
  }
  void advance(std::chrono::nanoseconds by) { advance_to(elapsed_ + by); }

  [[nodiscard]] std::chrono::nanoseconds elapsed() const { return elapsed_; }
  void set_utc_start(std::int64_t unix_seconds) { utc_start_ = unix_seconds; }

 private:
  struct Sleeper {
    std::chrono::nanoseconds due;
    asio::steady_timer timer;
    bool done = false;
  };

  asio::io_context& context_;
  std::chrono::nanoseconds elapsed_{0};
  std::int64_t utc_start_ = 1'800'000'000;  // 2027-01-15
  std::vector<std::shared_ptr<Sleeper>> sleepers_;
};

// A process runner that answers from a script and counts its runs.
class FakeRunner final : public conflict::ProcessRunner {
 public:
  int run(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    runs.push_back(argv);
    return exit_status;
  }
  std::vector<std::vector<std::string>> runs;
  int exit_status = 1;  // no such process

 private:
  std::mutex mutex_;
};

}  // namespace rurored::engine_testing
