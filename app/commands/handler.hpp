#pragma once

#include "app/daemon/daemon.hpp"
#include "shell/desktop.hpp"
#include "shell/invocation.hpp"

namespace rurored::commands {

// The command handler the shell calls on the main thread: true for each of the application's
// commands (answered inline or by a task it starts), false for any other name. The commands act
// on `desktop` and `engine`, which both outlive every task started here.
[[nodiscard]] bool handle(shell::Desktop& desktop, daemon::Daemon& engine,
                          shell::Invocation& invocation);

}  // namespace rurored::commands
