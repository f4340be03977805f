#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/daemon/snapshot.hpp"
#include "app/tray/links.hpp"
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

// The application's one tray icon and what its menu reaches. Made at start-up, before the engine
// runs; the icon itself is made by `init_with` from the setup hook. Lives as long as the process.
class Tray {
 public:
  explicit Tray(Links links) : links_(std::move(links)) {}
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Creates the icon with `factory`, its menu from the stored snapshot; selections reach
  // `on_menu`. Main thread, once.
  [[nodiscard]] std::expected<void, std::string> init_with(const IconFactory& factory);

  // Makes the tray's menu, image and tooltip follow snapshot number `number` and the update on
  // offer. From any thread; the toolkit work runs on the main thread and is waited for. A snapshot
  // older than the one shown is dropped there, and before the icon is made there is nothing to do.
  void rebuild(std::uint64_t number, const daemon::Snapshot& snapshot);

  // `rebuild` with the stored snapshot: the update on offer changed.
  void follow_offer();

 private:
  Links links_;
  std::atomic<bool> made_ = false;           // the icon exists; read from any thread
  shell::tray::MenuPlanner planner_;         // used from any thread
  std::unique_ptr<shell::tray::Icon> icon_;  // main thread only
  std::uint64_t shown_ = 0;                  // number of the snapshot on show; main thread only
};

}  // namespace rurored::tray
