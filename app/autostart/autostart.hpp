#pragma once

#include <expected>
#include <string>

namespace rurored::autostart {

// Whether the application starts at login, from the entries as they are now.
[[nodiscard]] std::expected<bool, std::string> is_enabled();
// Switches start at login on or off; the error text is meant for the user.
[[nodiscard]] std::expected<void, std::string> enable();
[[nodiscard]] std::expected<void, std::string> disable();

}  // namespace rurored::autostart
