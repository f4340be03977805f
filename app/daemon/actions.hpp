#pragma once

#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/refresh.hpp"
#include "localapi/error.hpp"

namespace rurored::daemon {

// The common ending of every preference change: store the outcome as the action error (or clear
// it), refresh at once, and give the caller success or the error text.
template <class T>
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> act(
    Daemon& daemon, std::expected<T, localapi::Error> outcome) {
  std::optional<std::string> text;
  if (!outcome) text = err_text(outcome.error());
  daemon.set_error(text);
  (void)co_await refresh(daemon);
  if (text) co_return std::unexpected(std::move(*text));
  co_return std::expected<void, std::string>{};
}

// Connects (on) or disconnects; connecting is refused while a conflicting client runs.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> set_running(Daemon& daemon,
                                                                            bool on);

}  // namespace rurored::daemon
