#pragma once

#include "app/config/names.hpp"
#include "shell/desktop.hpp"

namespace rurored::app {

using config::MAIN_WINDOW;

// Shows, unminimises and focuses the main window; from any thread, without waiting. Each request
// is made even when an earlier one failed; failures are ignored.
void show_main(shell::Desktop& desktop);

}  // namespace rurored::app
