#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rurored::shell {

// The URI scheme that carries the page's commands: POST ipc://localhost/<name>.
inline constexpr std::string_view IPC_SCHEME = "ipc";
// Bodies larger than this are refused rather than read into memory.
inline constexpr std::size_t IPC_BODY_LIMIT = 1 << 20;

// One command call as the page sent it.
struct IpcRequest {
  std::string command;                             // decoded: "plugin:event|listen"
  nlohmann::json args = nlohmann::json::object();  // always an object
};

// Decodes a command request: the command name from the URI's path (percent-decoded, query and
// fragment cut off), the arguments from the body (absent, empty or null: {}). Does no I/O.
[[nodiscard]] std::expected<IpcRequest, std::string> decode_ipc_request(std::string_view uri,
                                                                        std::string_view body);

}  // namespace rurored::shell
