#pragma once

#include <string>
#include <string_view>

namespace rurored::shell {

// Decodes %XX escapes of a URI's path; a malformed escape is kept as it stands.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace rurored::shell
