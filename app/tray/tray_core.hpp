#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/daemon/snapshot.hpp"
#include "shell/desktop.hpp"
#include "shell/tray/icon.hpp"
#include "shell/tray/menu_plan.hpp"

namespace rurored::tray {

// The id of the application's one tray icon.
inline constexpr std::string_view TRAY_ID = "vevodivo-connect";
// The menu item that a middle click on the icon selects. The indicator hands a middle click
// over only as the selection of a menu item, so it cannot run the window toggle itself.
inline constexpr std::string_view SECONDARY_ITEM = "open";

// Makes the icon from its options: the indicator in the application, a recording fake in tests.
using IconFactory = std::function<std::expected<std::unique_ptr<shell::tray::Icon>, std::string>(
    shell::tray::IconOptions options)>;

// The tray icon once created, registered with the desktop's shared state. The icon and the
// number on show are the main thread's; the planner is used from any thread.
struct TrayIcon {
  std::unique_ptr<shell::tray::Icon> icon;
  std::uint64_t shown = 0;  // number of the snapshot on show
  shell::tray::MenuPlanner planner;
};

// `init` with the icon made by `factory`.
[[nodiscard]] std::expected<void, std::string> init_with(shell::Desktop& desktop,
                                                         const IconFactory& factory);

}  // namespace rurored::tray
