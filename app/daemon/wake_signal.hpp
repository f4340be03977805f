#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

namespace rurored::daemon {

// A notify-one signal holding at most one permit: signals while nobody waits collapse into one,
// and the next wait then returns at once. Safe to signal from any thread.
class WakeSignal {
 public:
  explicit WakeSignal(asio::any_io_executor executor);

  void notify_one();
  // Returns when signalled; cancellable, so it can race a timer.
  [[nodiscard]] asio::awaitable<void> wait();
  // Consumes the stored permit without waiting; false when none was stored.
  [[nodiscard]] bool try_take();

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, int)>
      channel_;  // the int is unused
};

}  // namespace rurored::daemon
