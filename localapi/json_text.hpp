#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rurored::localapi {

// The one writer of every JSON text the program sends or stores: compact, members in the
// value's own order (ordered_json keeps the order they were added in, json sorts them by key),
// texts as UTF-8 with only the quote, the backslash and control characters escaped, and U+FFFD
// in place of each byte sequence that is not UTF-8.
[[nodiscard]] std::string json_text(const nlohmann::json& value);
[[nodiscard]] std::string json_text(const nlohmann::ordered_json& value);

// A text as a JSON string, made well-formed UTF-8 first (U+FFFD for each invalid sequence).
[[nodiscard]] nlohmann::ordered_json json_string(std::string_view text);

}  // namespace rurored::localapi
