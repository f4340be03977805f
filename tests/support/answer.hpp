#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::testd {

// How the body of an answer is framed.
enum class Framing {
  length,       // Content-Length and the body
  chunked,      // Transfer-Encoding: chunked
  until_close,  // no length; the body ends when the daemon closes
  empty,        // Content-Length: 0 and no body, whatever the body was
};

// Shape of a chunked body.
struct ChunkStyle {
  std::vector<std::size_t> sizes;     // sizes of the first chunks; the rest goes in one more chunk
  std::string extension;              // after every size, e.g. ";name=value"
  std::vector<std::string> trailers;  // lines after the zero-size chunk, without line ends
  bool upper_hex = false;             // "1A" instead of "1a"
};

[[nodiscard]] std::string_view reason_phrase(int status);

// The data chunks of `data`, without the zero-size chunk that ends a body.
[[nodiscard]] std::string encode_chunks(std::string_view data, const ChunkStyle& style);

// The zero-size chunk, the trailer lines and the empty line.
[[nodiscard]] std::string last_chunk(const ChunkStyle& style);

// A whole answer. Status 1xx, 204 and 304 carry neither framing headers nor a body.
[[nodiscard]] std::string encode_answer(int status, std::string_view body, Framing framing,
                                        const ChunkStyle& style = {});

// The head of a streamed answer; the body follows as it is published.
[[nodiscard]] std::string stream_head(Framing framing);

// Bad answers.

// `line` as the status line, then Content-Length and `body`.
[[nodiscard]] std::string with_status_line(std::string_view line, std::string_view body = "{}");

// A 200 answer whose head counts exactly `counted` bytes the way the client counts them: the
// status line and the header lines without their line ends. One filler header makes up the size,
// so `counted` must be at least 40.
[[nodiscard]] std::string head_of_size(std::size_t counted, std::string_view body = "{}");

// Announces Content-Length of the whole `body` and sends only its first `sent` bytes.
[[nodiscard]] std::string cut_mid_body(std::string_view body, std::size_t sent);

// Announces one chunk of the whole `body` and sends only its first `sent` bytes.
[[nodiscard]] std::string cut_mid_chunk(std::string_view body, std::size_t sent);

// `bytes` in pieces of `size` bytes, the last one shorter.
[[nodiscard]] std::vector<std::string> split_every(std::string_view bytes, std::size_t size);

}  // namespace rurored::testd
