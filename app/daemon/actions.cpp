/*
 * Connects or disconnects through the daemon's client and ends in act, unless a conflict stops
 * connecting first.
 */
#include "app/daemon/actions.hpp"

namespace rurored::daemon {

asio::awaitable<std::expected<void, std::string>> set_running(Daemon& daemon, bool on) {
  if (on) {
    // Judged from the latest snapshot already held; disconnecting skips this.
    if (auto message = conflict_message(*daemon.latest().snapshot)) {
      daemon.set_error(*message);
      (void)co_await refresh(daemon);
      co_return std::unexpected(std::move(*message));
    }
  }
  auto outcome = co_await daemon.client().set_want_running(on);
  co_return co_await act(daemon, std::move(outcome));
}

}  // namespace rurored::daemon
