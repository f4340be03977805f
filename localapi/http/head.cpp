/*
 * Turns the text lines of a response head into a status code, a header list and a decision on how
 * the body is delimited. The functions hold no state and do no reading: the caller passes lines
 * already stripped of their line ends, collects the headers, then asks for the framing. Numbers in
 * status lines, lengths and chunk sizes go through one strict parser, and text it refuses becomes
 * a Malformed error.
 */
#include "localapi/http/head.hpp"

#include <limits>
#include <optional>

#include "base/utf8.hpp"
#include "localapi/text.hpp"

namespace rurored::localapi::http {
namespace {

// An optional '+', then one or more digits of `base`, with no overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned base) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tests value * base + digit against the maximum without computing it, since unsigned overflow
    // would wrap silently. In base 10, 1844674407370955161 may take a final 5 but not a 6.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::expected<std::uint16_t, Error> parse_status_line(std::string_view line) {
  const auto bad = [&] {
    return std::unexpected(Error::malformed("bad status line " + quoted(line)));
  };
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return bad();
  const std::string_view version = line.substr(0, first);
  std::string_view code = line.substr(first + 1);
  // The second space is optional: "HTTP/1.1 200" and "HTTP/1.1 200 OK" both give 200.
  if (const auto second = code.find(' '); second != std::string_view::npos) {
    code = code.substr(0, second);
  }
  if (version.size() < 7 || !version.starts_with("HTTP/1.")) return bad();
  const auto value = parse_unsigned(code, 10);
  // The bound keeps the cast below from truncating: 65536 would otherwise become 0.
  if (!value || *value > 65535) return bad();
  return static_cast<std::uint16_t>(*value);
}

void add_header_line(std::string_view line, HeaderList& headers) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  // Only the first colon splits, so "Host: a:80" gives "Host" and "a:80".
  headers.emplace_back(utf8::trim(line.substr(0, colon)), utf8::trim(line.substr(colon + 1)));
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The pointer refers into `headers`, so adding a header may invalidate it.
    if (equals_ignore_ascii_case(key, name)) return &value;
  }
  return nullptr;
}

std::expected<Framing, Error> choose_framing(std::string_view method, std::uint16_t status_code,
                                             const HeaderList& headers) {
  // These cases come before the headers because such answers have no body even when they announce
  // a length; waiting for one would stall.
  if (method == "HEAD") return Framing{BodyKind::Empty};
  if ((status_code >= 100 && status_code <= 199) || status_code == 204 || status_code == 304) {
    return Framing{BodyKind::Empty};
  }
  // Looked at before Content-Length, so chunked wins when both are present. The substring test
  // also matches "gzip, chunked".
  if (const auto* coding = find_header(headers, "Transfer-Encoding")) {
    std::string lowered = *coding;
    for (char& c : lowered) c = lower_ascii(c);
    if (lowered.find("chunked") != std::string::npos) return Framing{BodyKind::Chunked};
  }
  if (const auto* length = find_header(headers, "Content-Length")) {
    const auto value = parse_unsigned(*length, 10);
    if (!value) return std::unexpected(Error::malformed("bad Content-Length " + quoted(*length)));
    // A zero length becomes Empty, so the body ends without a read.
    if (*value == 0) return Framing{BodyKind::Empty};
    return Framing{BodyKind::Length, *value};
  }
  return Framing{BodyKind::UntilClose};
}

std::expected<std::uint64_t, Error> parse_chunk_size(std::string_view line) {
  // Without a ';', find gives npos and substr keeps the whole line. "1a;x=y" leaves "1a", which is
  // 26.
  const std::string_view text = utf8::trim(line.substr(0, line.find(';')));
  const auto value = parse_unsigned(text, 16);
  if (!value) return std::unexpected(Error::malformed("bad chunk size " + quoted(text)));
  return *value;
}

}  // namespace rurored::localapi::http
