#pragma once

#include <span>
#include <string>

namespace rurored::app {

// The flag that starts the application without showing its window.
inline constexpr std::string_view HIDDEN_FLAG = "--hidden";

// Whether any argument is exactly "--hidden": case-sensitive and whole.
[[nodiscard]] bool is_hidden_start(std::span<const std::string> args);

}  // namespace rurored::app
