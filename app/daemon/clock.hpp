#pragma once

#include <chrono>

#include <asio/awaitable.hpp>

#include "localapi/types/instant.hpp"

namespace rurored::daemon {

// Time as the engine sees it. Production uses the system clocks; tests move a virtual clock.
class Clock {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  [[nodiscard]] virtual Monotonic monotonic_now() const = 0;
  [[nodiscard]] virtual localapi::types::Instant utc_now() const = 0;
  // Suspends the calling coroutine for `duration` on this clock.
  [[nodiscard]] virtual asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The system's steady and real-time clocks, sleeping on Asio timers.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] Monotonic monotonic_now() const override;
  [[nodiscard]] localapi::types::Instant utc_now() const override;
  [[nodiscard]] asio::awaitable<void> sleep_for(std::chrono::nanoseconds duration) override;
};

}  // namespace rurored::daemon
