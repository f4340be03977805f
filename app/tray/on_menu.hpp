#pragma once

#include <string_view>

#include "app/tray/links.hpp"

namespace rurored::tray {

// Whether a sign-in error marks a device set to another coordination server, which the window
// explains: the error begins with "foreign-control-url".
[[nodiscard]] bool foreign_control_refusal(std::string_view error);

// Carries out the menu item `id`. Main thread; shell-only actions run at once, whatever needs
// the daemon or the network is started as a task on the runtime and not waited for.
void on_menu(const Links& links, std::string_view id);

}  // namespace rurored::tray
