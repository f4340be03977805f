#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "shell/desktop.hpp"

namespace rurored::tray {

// The update service as the update items use it.
struct UpdateCalls {
  std::function<asio::awaitable<std::expected<void, std::string>>(shell::Desktop&, bool)> check;
  std::function<asio::awaitable<void>(shell::Desktop&)> install;
};

// update::check and update::install.
[[nodiscard]] UpdateCalls update_service();

// Whether a sign-in error marks a device set to another coordination server, which the window
// explains: the error begins with "foreign-control-url".
[[nodiscard]] bool foreign_control_refusal(std::string_view error);

// Carries out the menu item `id`. Main thread; shell-only actions run at once, whatever needs
// the daemon or the network is started as a task on the runtime and not waited for.
void on_menu(shell::Desktop& desktop, std::string_view id);
void on_menu(shell::Desktop& desktop, std::string_view id, const UpdateCalls& updates);

}  // namespace rurored::tray
