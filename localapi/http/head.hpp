#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "localapi/error.hpp"

namespace rurored::localapi::http {

enum class BodyKind {
  Empty,       // no body
  Length,      // exactly Content-Length bytes
  Chunked,     // the chunked transfer coding
  UntilClose,  // every byte until the daemon closes
};

struct Framing {
  BodyKind kind = BodyKind::Empty;
  std::uint64_t length = 0;  // Length only
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// RFC 9112 section 4: "HTTP/1.x" and a decimal code; the reason phrase is ignored.
[[nodiscard]] std::expected<std::uint16_t, Error> parse_status_line(std::string_view line);

// Adds `line` to `headers` when it holds a colon; name and value are trimmed of white space.
void add_header_line(std::string_view line, HeaderList& headers);

// The first header of that name, compared without regard to ASCII case.
[[nodiscard]] const std::string* find_header(const HeaderList& headers, std::string_view name);

// RFC 9112 section 6.3, as the daemon's answers need it. The one place framing is decided.
[[nodiscard]] std::expected<Framing, Error> choose_framing(std::string_view method,
                                                           std::uint16_t status_code,
                                                           const HeaderList& headers);

// The size on a chunk-size line: hexadecimal before any ';' extension.
[[nodiscard]] std::expected<std::uint64_t, Error> parse_chunk_size(std::string_view line);

}  // namespace rurored::localapi::http
