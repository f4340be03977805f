#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "app/daemon/clock.hpp"

namespace rurored::testing {

// Time that moves only when the test moves it, the one clock of every test.
//
// Made with the io_context the test drives, a sleep lasts until advance() passes its end:
// single-threaded, the test runs the context between steps. Made without one, for engines whose
// coroutines run on worker threads the test does not drive, every sleep ends after one turn of
// its executor and time moves only by advance(), which any thread may read. A loop that sleeps
// between a bounded number of tries then runs them back to back and ends by itself (a sign-in's
// login poller makes its twenty polls at once); a loop that only time would end, like the
// engine's refresh and watch loops, would spin without end, so no test runs one on this clock.
class VirtualClock final : public daemon::Clock {
 public:
  VirtualClock() = default;
  explicit VirtualClock(asio::io_context& context) : context_(&context) {}

  Monotonic monotonic_now() const override { return Monotonic{} + elapsed(); }
  localapi::types::Instant utc_now() const override {
    const std::int64_t ns = elapsed_ns_.load();
    return {utc_start_.load() + ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000)};
  }
  asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration) override {
    auto executor = co_await asio::this_coro::executor;
    if (context_ == nullptr) {
      co_await asio::post(executor, asio::use_awaitable);
      co_return;
    }
    auto sleeper = std::make_shared<Sleeper>(Sleeper{
        elapsed() + duration, asio::steady_timer(executor, asio::steady_timer::time_point::max())});
    sleepers_.push_back(sleeper);
    (void)co_await sleeper->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    sleeper->done = true;
  }

  // Runs every handler of the driven context that is ready now.
  void settle() {
    if (context_ == nullptr) return;
    context_->restart();
    context_->poll();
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
      move_to(sleeper->due);
      sleeper->timer.cancel();
      settle();
    }
    move_to(target);
    settle();
  }
  void advance(std::chrono::nanoseconds by) { advance_to(elapsed() + by); }

  [[nodiscard]] std::chrono::nanoseconds elapsed() const {
    return std::chrono::nanoseconds(elapsed_ns_.load());
  }
  // Where utc_now() stands before time moves; 2027-01-15 unless set.
  void set_utc_start(std::int64_t unix_seconds) { utc_start_ = unix_seconds; }

 private:
  struct Sleeper {
    std::chrono::nanoseconds due;
    asio::steady_timer timer;
    bool done = false;
  };

  // Time never runs backwards.
  void move_to(std::chrono::nanoseconds at) {
    elapsed_ns_ = std::max(elapsed_ns_.load(), static_cast<std::int64_t>(at.count()));
  }

  asio::io_context* context_ = nullptr;
  std::atomic<std::int64_t> elapsed_ns_{0};
  std::atomic<std::int64_t> utc_start_{1'800'000'000};
  std::vector<std::shared_ptr<Sleeper>> sleepers_;
};

}  // namespace rurored::testing
