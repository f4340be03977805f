/*
 * Builds the whole request, head and body, as one string ready to be written to the socket. The
 * fixed headers come first, then those that depend on the body, then the blank line that ends the
 * head.
 */
#include "localapi/http/request.hpp"

namespace rurored::localapi::http {

std::string encode_request(std::string_view method, std::string_view path,
                           const std::optional<std::string>& body) {
  std::string out;
  out.reserve(160 + path.size() + (body ? body->size() : 0));
  out.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  out.append("Host: local-tailscaled.sock\r\n");
  out.append("Sec-Tailscale: localapi\r\n");
  out.append("User-Agent: vevodivo-connect\r\n");
  // One request per connection; without this an until-close body would never end.
  out.append("Connection: close\r\n");
  if (body) {
    out.append("Content-Type: application/json\r\n");
    // The size counts bytes, not characters; an empty body gives 0.
    out.append("Content-Length: ").append(std::to_string(body->size())).append("\r\n");
  } else if (method != "GET" && method != "HEAD") {
    // Other methods state a zero length, so the receiver knows that no body follows.
    out.append("Content-Length: 0\r\n");
  }
  out.append("\r\n");
  if (body) out.append(*body);
  return out;
}

}  // namespace rurored::localapi::http
