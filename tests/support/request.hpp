#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rurored::testd {

// One request as the daemon received it.
struct Request {
  std::string method;
  std::string target;  // path and query, as sent
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, trimmed
  std::string body;                                          // the Content-Length bytes
  std::string raw;  // every byte read from the connection, head, body and anything sent with them

  // The target before any "?".
  [[nodiscard]] std::string_view path() const;
  // The target after the first "?", empty without one.
  [[nodiscard]] std::string_view query() const;
  // The first header of that name, compared without regard to ASCII case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

enum class Progress {
  need_more,  // the head or the body is not complete yet
  complete,   // a whole request
  bad,        // a request the daemon refuses; `status` and `reason` say why
};

struct Parsed {
  Progress progress = Progress::need_more;
  Request request;  // complete or bad: what could be read, `raw` holding all the bytes
  int status = 0;   // bad: the status to answer with
  std::string reason;
};

inline constexpr std::size_t kMaxRequestHead = 64 * 1024;
inline constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;

// Reads one HTTP/1.1 request from the start of `bytes` (RFC 9112 sections 3 and 5). A body is
// taken only by Content-Length; the client never sends a chunked request.
[[nodiscard]] Parsed parse_request(std::string_view bytes);

}  // namespace rurored::testd
