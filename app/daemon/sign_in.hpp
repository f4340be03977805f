#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/daemon/daemon.hpp"

namespace rurored::daemon {

// Starts an interactive sign-in through the browser, first pointing the daemon back at the
// maker's control server when `reset_control` allows it. Returns once the daemon has accepted
// the sign-in; the login URL is opened later, by the poller or by a notification.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> sign_in(Daemon& daemon,
                                                                        bool reset_control);

// Looks for the login URL in the daemon's status, once a second, at most LOGIN_POLL_ITERATIONS
// times.
[[nodiscard]] asio::awaitable<void> poll_login_url(Daemon& daemon);

// Opens a web login URL once per sign-in attempt of this application.
void open_login_url(Daemon& daemon, std::string_view url);

}  // namespace rurored::daemon
