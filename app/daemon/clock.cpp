/*
 * Reads the standard library's steady and system clocks and suspends coroutines on an Asio timer,
 * giving the engine real time behind its clock interface.
 */
#include "app/daemon/clock.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace rurored::daemon {

Clock::Monotonic SystemClock::monotonic_now() const {
  return std::chrono::steady_clock::now();
}

localapi::types::Instant SystemClock::utc_now() const {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  // Rounding down, not towards zero, keeps the nanoseconds between 0 and 999,999,999 even before
  // 1970: -0.25 s becomes -1 second plus 750,000,000 ns.
  const auto seconds = floor<std::chrono::seconds>(since_epoch);
  return {seconds.count(),
          static_cast<std::uint32_t>(duration_cast<nanoseconds>(since_epoch - seconds).count())};
}

asio::awaitable<void> SystemClock::sleep_for(std::chrono::nanoseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  // A cancelled sleep (the losing side of a race) simply ends early; nothing is thrown.
  auto [ignored] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  (void)ignored;
}

}  // namespace rurored::daemon
