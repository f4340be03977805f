#pragma once

#include <expected>
#include <string>

#include "app/daemon/daemon.hpp"
#include "app/tray/tray_core.hpp"
#include "app/update/updates.hpp"
#include "shell/desktop.hpp"

namespace rurored::app {

// The line written when the session bus has no tray host.
inline constexpr std::string_view NO_TRAY_HOST_LINE =
    "tray: no StatusNotifierItem host on the session bus; using the window";

// The setup hook, once on the main thread: the tray, the window unless "--hidden", the engine's
// background tasks and the update schedule. Fails only when the tray cannot be made; then nothing
// after it runs.
[[nodiscard]] std::expected<void, std::string> setup(shell::Desktop& desktop, tray::Tray& tray,
                                                     daemon::Daemon& engine,
                                                     update::Updates& updates);

}  // namespace rurored::app
