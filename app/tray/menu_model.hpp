#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/daemon/snapshot.hpp"
#include "shell/tray/menu.hpp"

namespace rurored::tray {

// The most peers listed in the Peers submenu; the rest are counted in one item.
inline constexpr std::size_t TRAY_PEER_LIMIT = 60;

// The most bytes of a name, an address or a version a label shows: far more than any real one. A
// longer one, which only a daemon sending huge texts makes, is cut and ends in an ellipsis: the
// exported menu sends its labels whole over the session bus, which carries no message above
// 128 MiB and drops the sender of one.
inline constexpr std::size_t TRAY_TEXT_LIMIT = 1024;

// The one-line state shown first in the menu and in the tooltip.
[[nodiscard]] std::string status_line(bool reachable, daemon::ConnState state);

// "today", "in 1 day", "in {} days".
[[nodiscard]] std::string plural_days(std::int64_t days);

// The first address without ':' (IPv4), if any.
[[nodiscard]] std::optional<std::string_view> ipv4_address(const std::vector<std::string>& ips);

// The whole tray menu for a snapshot and the update on offer (none: offer a check).
[[nodiscard]] shell::tray::Menu menu_model(const daemon::Snapshot& snapshot,
                                           const std::optional<std::string>& update_offer);

}  // namespace rurored::tray
