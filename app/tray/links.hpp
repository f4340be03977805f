#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "app/daemon/daemon.hpp"
#include "shell/desktop.hpp"

namespace rurored::tray {

// The updates as the tray uses them: the version on offer for the menu, and the update items.
struct UpdateCalls {
  // The version offered, if any. From any thread.
  std::function<std::optional<std::string>()> offer;
  // A check that tells the user its outcome when `interactive`; its result is not used.
  std::function<asio::awaitable<std::expected<void, std::string>>(bool interactive)> check;
  std::function<asio::awaitable<void>()> install;
};

// What the tray works with besides its icon, handed over by start-up; all of it outlives the tray.
struct Links {
  shell::Desktop& desktop;
  daemon::Daemon& engine;
  UpdateCalls updates;
};

}  // namespace rurored::tray
