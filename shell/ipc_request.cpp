#include "shell/ipc_request.hpp"

namespace rurored::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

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
