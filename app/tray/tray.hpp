#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "app/daemon/snapshot.hpp"
#include "shell/desktop.hpp"

namespace rurored::tray {

// Creates the one tray icon and its menu from the stored snapshot. Main thread, once, from the
// setup hook; an error fails start-up.
[[nodiscard]] std::expected<void, std::string> init(shell::Desktop& desktop);

// Makes the tray's menu, image and tooltip follow snapshot number `number`. From any thread; the
// toolkit work runs on the main thread and is waited for. A snapshot older than the one shown is
// dropped there.
void rebuild(shell::Desktop& desktop, std::uint64_t number, const daemon::Snapshot& snapshot);

// Whether the session bus has a StatusNotifierItem host; any failure counts as none.
[[nodiscard]] bool status_notifier_host();

// What activating the icon does: hides the main window when it is shown and focused, else shows it.
void toggle_main(shell::Desktop& desktop);

}  // namespace rurored::tray
