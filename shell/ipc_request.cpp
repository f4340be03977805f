#include "shell/ipc_request.hpp"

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

}  // namespace

std::expected<IpcRequest, std::string> decode_ipc_request(std::string_view uri,
                                                          std::string_view body) {
  auto path = path_of(uri);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  IpcRequest request;
  request.command = percent_decode(path);
  if (request.command.empty()) return std::unexpected(std::string("missing command name"));
  if (body.size() > IPC_BODY_LIMIT) {
    return std::unexpected("arguments of " + request.command + " are too large");
  }
  if (body.empty()) return request;
  auto args = nlohmann::json::parse(body, nullptr, false);
  if (args.is_discarded()) {
    return std::unexpected("arguments of " + request.command + " are not JSON");
  }
  if (args.is_null()) return request;
  if (!args.is_object()) {
    return std::unexpected("arguments of " + request.command + " are not a JSON object");
  }
  request.args = std::move(args);
  return request;
}

}  // namespace rurored::shell
