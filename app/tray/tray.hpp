#pragma once

#include <expected>
#include <string>

#include "app/tray/tray_core.hpp"
#include "shell/desktop.hpp"

namespace rurored::tray {

// Creates the tray's icon, the system's indicator, and its menu from the stored snapshot. Main
// thread, once, from the setup hook; an error fails start-up.
[[nodiscard]] std::expected<void, std::string> init(Tray& tray);

// Whether the session bus has a StatusNotifierItem host; any failure counts as none.
[[nodiscard]] bool status_notifier_host();

// What activating the icon does: hides the main window when it is shown and focused, else shows it.
void toggle_main(shell::Desktop& desktop);

}  // namespace rurored::tray
