#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rurored::shell {

// Typed parameters of a command, read strictly from its JSON argument object: no value is
// converted to another JSON type. Null or absent arguments count as the empty object. A failure
// is the shell's argument error, a text that names the key and the command.

// A required boolean: only JSON true or false.
[[nodiscard]] std::expected<bool, std::string> bool_arg(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key);

// A required text: only a JSON string, passed on unchanged.
[[nodiscard]] std::expected<std::string, std::string> text_arg(const nlohmann::json& args,
                                                               std::string_view command,
                                                               std::string_view key);

// An optional boolean: none when the key is absent or null, else only JSON true or false.
[[nodiscard]] std::expected<std::optional<bool>, std::string> optional_bool_arg(
    const nlohmann::json& args, std::string_view command, std::string_view key);

// The shell's argument error for `key` of `command`; `problem` says what was wrong with it.
[[nodiscard]] std::string argument_error(std::string_view command, std::string_view key,
                                         std::string_view problem);

}  // namespace rurored::shell
