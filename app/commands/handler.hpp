#pragma once

#include "shell/desktop.hpp"
#include "shell/invocation.hpp"

namespace rurored::commands {

// The command handler the shell calls on the main thread: true for each of the application's
// commands (answered inline or by a task it starts), false for any other name.
[[nodiscard]] bool handle(shell::Desktop& desktop, shell::Invocation& invocation);

}  // namespace rurored::commands
