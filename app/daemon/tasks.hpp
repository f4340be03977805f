#pragma once

#include <chrono>
#include <functional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "app/daemon/daemon.hpp"
#include "localapi/types/notify.hpp"

namespace rurored::daemon {

// Starts the refresh loop, then the notification-stream watcher, on `executor`. Both live as
// long as the process: a round that throws is one line on standard error, then the next round
// follows.
void start(Daemon& daemon, asio::any_io_executor executor);

// Forever: refresh, wait for a wake or REFRESH_MAX_WAIT, pause REFRESH_PAUSE.
[[nodiscard]] asio::awaitable<void> refresh_loop(Daemon& daemon,
                                                 std::function<asio::awaitable<void>()> refresh);

// Forever: subscribe, hand each notification to on_notify, back off 1, 2, 4, 8, 10 s on failure.
[[nodiscard]] asio::awaitable<void> watch_loop(Daemon& daemon);

// The engine's reaction to one notification.
void on_notify(Daemon& daemon, localapi::types::Notify notify);

}  // namespace rurored::daemon
