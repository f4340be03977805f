#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/daemon/daemon.hpp"
#include "app/daemon/notify.hpp"
#include "app/daemon/snapshot.hpp"

namespace rurored::daemon {

// Reads the daemon's status and preferences, stores the snapshot built from them, tells the page
// and the tray when it changed, and raises the notices only a fresh look shows. Never fails.
[[nodiscard]] asio::awaitable<SharedSnapshot> refresh(Daemon& daemon);

// Switches the daemon off once for each appearance of a conflicting client while connected.
[[nodiscard]] asio::awaitable<void> stop_on_conflict(Daemon& daemon, const Snapshot& snapshot);

// The conflict text of a snapshot, none without a conflict.
[[nodiscard]] std::optional<std::string> conflict_message(const Snapshot& snapshot);

}  // namespace rurored::daemon
