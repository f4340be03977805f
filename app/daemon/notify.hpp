#pragma once

#include <string>
#include <string_view>

#include "app/daemon/daemon.hpp"

namespace rurored::daemon {

// Shows a desktop notification; a failure only writes "notification: ..." to standard error.
void notify(Daemon& daemon, std::string_view title, std::string_view body);

// Escapes the characters that notification markup would interpret.
[[nodiscard]] std::string escape_markup(std::string_view text);

}  // namespace rurored::daemon
