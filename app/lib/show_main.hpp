#pragma once

#include "shell/desktop.hpp"

namespace rurored::app {

// The label of the application's one window.
inline constexpr std::string_view MAIN_WINDOW = "main";

// Shows, unminimises and focuses the main window; from any thread, without waiting. Each request
// is made even when an earlier one failed; failures are ignored.
void show_main(shell::Desktop& desktop);

}  // namespace rurored::app
