/*
 * Turns the bytes read so far from a connection into a complete request, a refusal with a status,
 * or a call for more. parse_request keeps nothing between calls, so its caller passes the whole
 * accumulated text again after each arrival. It finds the end of the head, splits the request line
 * and then the headers into the Request, looks at the framing headers and takes the body last. The
 * helpers fill the Request in place, so a refusal still carries what was read before the fault.
 */
#include "tests/support/request.hpp"

#include <algorithm>
#include <cctype>

namespace rurored::testd {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool same_ascii_case_blind(std::string_view a, std::string_view b) {
  // The unsigned char parameters matter: std::tolower is undefined for a negative value, which a
  // plain char above 127 can be.
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<std::size_t> parse_decimal(std::string_view text) {
  // With at most 12 digits the largest value is 999999999999, so the multiplication below cannot
  // overflow a 64-bit size_t. An empty text is refused, not read as zero.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

Parsed refuse(Parsed parsed, int status, std::string reason) {
  parsed.progress = Progress::bad;
  parsed.status = status;
  parsed.reason = std::move(reason);
  return parsed;
}

// RFC 9112 section 3: method SP request-target SP HTTP-version.
bool read_request_line(std::string_view line, Request& request) {
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  // Two spaces in a row leave the target empty and fail here. The minor version is left open, so
  // HTTP/1.0 passes too.
  return !request.method.empty() && !request.target.empty() &&
         request.version.starts_with("HTTP/1.");
}

// RFC 9112 section 5: field-name ":" OWS field-value OWS.
bool read_header_lines(std::string_view lines, Request& request) {
  while (!lines.empty()) {
    const auto end = lines.find("\r\n");
    const auto line = lines.substr(0, end);
    // After the last line there is no CRLF and end is npos; npos + 2 would wrap to 1 and restart
    // from the second character, so the rest is emptied explicitly.
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  return true;
}

}  // namespace

std::string_view Request::path() const {
  return std::string_view(target).substr(0, target.find('?'));
}

std::string_view Request::query() const {
  const auto mark = target.find('?');
  return mark == std::string::npos ? std::string_view{} : std::string_view(target).substr(mark + 1);
}

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_ascii_case_blind(key, name)) return value;
  }
  return std::nullopt;
}

Parsed parse_request(std::string_view bytes) {
  Parsed parsed;
  const auto head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string_view::npos) {
    // Up to 65536 bytes without a blank line mean "read on"; one more and the request is refused,
    // which bounds what a caller accumulates.
    if (bytes.size() <= kMaxRequestHead) return parsed;
    parsed.request.raw = bytes;
    return refuse(std::move(parsed), 431, "request head too large");
  }
  auto& request = parsed.request;
  request.raw = bytes;
  if (head_end > kMaxRequestHead) return refuse(std::move(parsed), 431, "request head too large");
  const auto head = bytes.substr(0, head_end);
  const auto line_end = head.find("\r\n");
  if (!read_request_line(head.substr(0, line_end), request)) {
    return refuse(std::move(parsed), 400, "bad request line");
  }
  if (line_end != std::string_view::npos &&
      !read_header_lines(head.substr(line_end + 2), request)) {
    return refuse(std::move(parsed), 400, "bad header line");
  }
  // Tested ahead of Content-Length, so a request carrying both is refused.
  if (request.header("Transfer-Encoding")) {
    return refuse(std::move(parsed), 400, "request bodies are sent with Content-Length");
  }
  std::size_t length = 0;
  if (const auto value = request.header("Content-Length")) {
    const auto number = parse_decimal(*value);
    if (!number) return refuse(std::move(parsed), 400, "bad Content-Length");
    if (*number > kMaxRequestBody) return refuse(std::move(parsed), 413, "request body too large");
    length = *number;
  }
  const auto body_start = head_end + 4;
  // head_end + 4 is the end of the blank line that was found, so body_start is at most
  // bytes.size() and the subtraction cannot wrap.
  if (bytes.size() - body_start < length) {
    parsed.request = Request{};
    return parsed;
  }
  request.body = bytes.substr(body_start, length);
  parsed.progress = Progress::complete;
  return parsed;
}

}  // namespace rurored::testd
