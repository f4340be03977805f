#pragma once

#include <string>
#include <string_view>

namespace rurored::shell {

// The single-instance guard's well-known name on the session bus: the identifier followed by
// ".SingleInstance".
[[nodiscard]] std::string single_instance_name(std::string_view identifier);

// The object path the guard serves at: "/" + the name, every '.' made '/' and '-' made '_'.
[[nodiscard]] std::string single_instance_object_path(std::string_view name);

}  // namespace rurored::shell
