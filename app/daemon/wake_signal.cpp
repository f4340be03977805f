/*
 * Keeps the permit as a message in a channel of capacity one; notifying never waits for room.
 */
#include "app/daemon/wake_signal.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace rurored::daemon {

WakeSignal::WakeSignal(asio::any_io_executor executor) : channel_(std::move(executor), 1) {}

void WakeSignal::notify_one() {
  // A full channel already holds the one permit.
  (void)channel_.try_send(asio::error_code{}, 0);
}

// The receive's error comes back as a value and is dropped, so a cancelled wait returns like a
// signalled one.
asio::awaitable<void> WakeSignal::wait() {
  (void)co_await channel_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
}

}  // namespace rurored::daemon

namespace rurored::daemon {

bool WakeSignal::try_take() {
  return channel_.try_receive([](asio::error_code, int) {});
}

}  // namespace rurored::daemon
