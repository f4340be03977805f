#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rurored::shell {

// The URI scheme that carries the page's commands: POST ipc://localhost/<name>.
inline constexpr std::string_view IPC_SCHEME = "ipc";
// Arguments larger than this are refused, on both channels: the scheme's body is not read past
// it, and a script message longer than it is read without its arguments.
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

// Where the page fetches a delivery's text: GET ipc://localhost/event-text/<number>.
inline constexpr std::string_view EVENT_TEXT_PATH = "/event-text/";

// The number of an event text request: the path is EVENT_TEXT_PATH and a positive decimal
// integer, nothing else (query and fragment cut off). None for any other URI. Does no I/O.
[[nodiscard]] std::optional<std::uint64_t> decode_event_text_request(std::string_view uri);

// One script message of the fallback channel: the id its answer goes to, and the call or the error
// it is answered with.
struct IpcMessage {
  std::uint64_t id = 0;
  std::expected<IpcRequest, std::string> request;
};

// Decodes a script message's JSON text, {"id": positive integer, "cmd": name not encoded, "args":
// object}, by the same rules and texts as `decode_ipc_request`. None when there is no id to
// answer to. Does no I/O.
[[nodiscard]] std::optional<IpcMessage> decode_ipc_message(std::string_view text);

}  // namespace rurored::shell
