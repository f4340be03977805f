#pragma once

#include <string>
#include <string_view>

// The ids of the tray menu's items: the menu model gives them, the menu's actions match them.
namespace rurored::tray::menu_id {

inline constexpr std::string_view STATUS = "status";
inline constexpr std::string_view NETWORK = "network";
inline constexpr std::string_view REAUTH = "reauth";
inline constexpr std::string_view SIGN_IN = "signin";
inline constexpr std::string_view CONNECT = "rurored";
inline constexpr std::string_view DISCONNECT = "disconnect";
inline constexpr std::string_view PEERS = "peers";
inline constexpr std::string_view NO_PEERS = "nopeers";
inline constexpr std::string_view MORE_PEERS = "morepeers";
inline constexpr std::string_view EXIT_NODES = "exitnodes";
inline constexpr std::string_view OPEN = "open";
inline constexpr std::string_view ADMIN = "admin";
inline constexpr std::string_view UPDATE_INSTALL = "update-install";
inline constexpr std::string_view UPDATE_CHECK = "update-check";
inline constexpr std::string_view ABOUT = "about";
inline constexpr std::string_view QUIT = "quit";
// Followed by the text to copy: an address or a DNS name.
inline constexpr std::string_view COPY_PREFIX = "copy:";
// Followed by the exit node's id; alone it means no exit node.
inline constexpr std::string_view EXIT_PREFIX = "exit:";

[[nodiscard]] inline std::string copy(std::string_view text) {
  return std::string(COPY_PREFIX) + std::string(text);
}
[[nodiscard]] inline std::string exit_node(std::string_view id) {
  return std::string(EXIT_PREFIX) + std::string(id);
}

}  // namespace rurored::tray::menu_id
