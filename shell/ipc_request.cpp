/*
 * Turns the page's raw command calls into an `IpcRequest` or an error text; malformed JSON ends as
 * an error or as no result, not as an exception. A call by URI has its name in the path and its
 * arguments in the body, while a script message holds both in one JSON object beside the id to
 * answer. Both routes end in `request_of`, which settles what counts as arguments. Event text URIs
 * share only the path cutting and yield a number.
 */
#include "shell/ipc_request.hpp"

#include <charconv>

#include "shell/percent_decode.hpp"

namespace rurored::shell {
namespace {

// The path of `uri` after "<scheme>://<host>", without its query or fragment.
std::string_view path_of(std::string_view uri) {
  if (auto cut = uri.find_first_of("?#"); cut != std::string_view::npos) uri = uri.substr(0, cut);
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return uri;
  auto rest = uri.substr(scheme_end + 3);
  auto slash = rest.find('/');
  return slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
}

std::string missing_name() {
  return "missing command name";
}

std::string too_large(const std::string& command) {
  return "arguments of " + command + " are too large";
}

// The rules both channels share once the arguments are a JSON value: null means none, anything
// else must be an object.
std::expected<IpcRequest, std::string> request_of(std::string command, nlohmann::json args) {
  IpcRequest request{.command = std::move(command)};
  if (args.is_null()) return request;
  if (!args.is_object()) {
    return std::unexpected("arguments of " + request.command + " are not a JSON object");
  }
  request.args = std::move(args);
  return request;
}

// Parses a script message; past the limit its arguments are skipped rather than built.
nlohmann::json parse_message(std::string_view text) {
  if (text.size() <= IPC_BODY_LIMIT) return nlohmann::json::parse(text, nullptr, false);
  // Depth 1 is the outermost object, so an "args" key nested deeper is kept. The whole text is
  // still scanned, and a syntax error anywhere still discards the result.
  const nlohmann::json::parser_callback_t skip_args =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        return !(depth == 1 && event == nlohmann::json::parse_event_t::key && parsed == "args");
      };
  return nlohmann::json::parse(text, skip_args, false);
}

}  // namespace

std::expected<IpcRequest, std::string> decode_ipc_request(std::string_view uri,
                                                          std::string_view body) {
  auto path = path_of(uri);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string command = percent_decode(path);
  if (command.empty()) return std::unexpected(missing_name());
  if (body.size() > IPC_BODY_LIMIT) return std::unexpected(too_large(command));
  // Empty text is not valid JSON, so this has to come before the parse.
  if (body.empty()) return IpcRequest{.command = std::move(command)};
  auto args = nlohmann::json::parse(body, nullptr, false);
  if (args.is_discarded()) {
    return std::unexpected("arguments of " + command + " are not JSON");
  }
  return request_of(std::move(command), std::move(args));
}

std::optional<std::uint64_t> decode_event_text_request(std::string_view uri) {
  auto path = path_of(uri);
  if (!path.starts_with(EVENT_TEXT_PATH)) return std::nullopt;
  path.remove_prefix(EVENT_TEXT_PATH.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), id);
  // Parsing stops at the first non-digit, hence the end check: "42" gives 42, "42x" and an
  // overflowing number give none.
  if (error != std::errc() || end != path.data() + path.size() || id == 0) return std::nullopt;
  return id;
}

std::optional<IpcMessage> decode_ipc_message(std::string_view text) {
  auto message = parse_message(text);
  if (!message.is_object()) return std::nullopt;
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) {
    return std::nullopt;  // nothing to answer to
  }
  // Starts out as the error, so a missing, empty or non-string "cmd" is still answered under its
  // id.
  IpcMessage decoded{.id = id->get<std::uint64_t>(), .request = std::unexpected(missing_name())};
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return decoded;
  }
  std::string command = cmd->get<std::string>();
  // Here the arguments were skipped while parsing; without this check the call would pass as one
  // without arguments.
  if (text.size() > IPC_BODY_LIMIT) {
    decoded.request = std::unexpected(too_large(command));
    return decoded;
  }
  auto args = message.find("args");
  decoded.request =
      request_of(std::move(command), args == message.end() ? nlohmann::json() : std::move(*args));
  return decoded;
}

}  // namespace rurored::shell
