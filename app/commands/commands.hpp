#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/daemon/daemon.hpp"
#include "app/daemon/snapshot.hpp"
#include "shell/desktop.hpp"

namespace rurored::commands {

// One body per command the page invokes, named like it. An error is a text the page shows as it
// is. Those that talk to the daemon are coroutines for the async runtime; the others run on the
// main thread and never wait for the daemon.

// The stored snapshot's text; asks the daemon nothing.
[[nodiscard]] shell::JsonText get_snapshot(const daemon::Daemon& engine);
// One refresh; its snapshot's text, "unavailable" when the daemon cannot be read.
[[nodiscard]] asio::awaitable<shell::JsonText> refresh(daemon::Daemon& engine);
// An interactive sign-in; absent `reset_control` counts as false.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> sign_in(
    daemon::Daemon& engine, std::optional<bool> reset_control);
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> rurored(daemon::Daemon& engine);
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> disconnect(daemon::Daemon& engine);
// Sign-out, then the outcome stored as the action error (or cleared) and a refresh.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> log_out(daemon::Daemon& engine);
// Preference edits of one field each, stored and refreshed like the sign-out.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> set_exit_node(
    daemon::Daemon& engine, std::string id);
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> set_accept_routes(
    daemon::Daemon& engine, bool on);
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> set_magic_dns(
    daemon::Daemon& engine, bool on);
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> set_unattended(
    daemon::Daemon& engine, bool on);

// The admin console in the default browser.
[[nodiscard]] std::expected<void, std::string> open_admin(shell::Desktop& desktop);
// `text` to the clipboard, unchanged.
[[nodiscard]] std::expected<void, std::string> copy_text(shell::Desktop& desktop,
                                                         std::string_view text);
// The fixed legal notice.
[[nodiscard]] std::string_view notice();
// Whether start at login is on.
[[nodiscard]] std::expected<bool, std::string> autostart_enabled();
// Switches start at login and answers the state read back afterwards.
[[nodiscard]] std::expected<bool, std::string> set_autostart(bool on);

}  // namespace rurored::commands
