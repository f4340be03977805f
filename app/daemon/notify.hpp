#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/daemon/daemon.hpp"

namespace rurored::daemon {

// The most bytes of a notification's title or body shown, far more than any real one: a longer
// one, which only a daemon sending huge texts makes, is cut at a character's end with an ellipsis.
// The notification goes over the session bus, which carries no message above 128 MiB and drops
// the sender of one.
inline constexpr std::size_t NOTIFICATION_TEXT_LIMIT = 4096;

// Shows a desktop notification; a failure only writes "notification: ..." to standard error.
void notify(Daemon& daemon, std::string_view title, std::string_view body);

// Escapes the characters that notification markup would interpret.
[[nodiscard]] std::string escape_markup(std::string_view text);

}  // namespace rurored::daemon
