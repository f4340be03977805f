#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "localapi/error.hpp"
#include "localapi/http/buffered_reader.hpp"
#include "localapi/http/head.hpp"
#include "localapi/http/transport.hpp"

namespace rurored::localapi::http {

// The reader of one answer's body. It owns the connection: destroying it closes the socket,
// whether or not the body was read to the end.
class Body {
 public:
  Body(BodyKind kind, std::uint64_t remaining, std::unique_ptr<BufferedReader> reader);

  // The next piece (1 to READ_CHUNK bytes, from a single read), none at the end of the body.
  [[nodiscard]] asio::awaitable<std::expected<std::optional<std::string>, Error>> next_chunk();
  // Every remaining piece joined; the first error drops what was read.
  [[nodiscard]] asio::awaitable<std::expected<std::string, Error>> read_to_end();

  [[nodiscard]] BodyKind kind() const { return kind_; }
  [[nodiscard]] std::uint64_t remaining() const { return remaining_; }
  [[nodiscard]] bool done() const { return done_; }

 private:
  // True when a piece was appended to `out`, false at the end of the body.
  using More = std::expected<bool, Error>;

  // Where a chunked body stands between reads.
  enum class ChunkPart {
    Size,     // a chunk-size line comes next
    Data,     // `remaining_` bytes of the chunk's data come next
    DataEnd,  // the line end after a chunk's data comes next
    Trailer,  // trailer lines come next, up to an empty one
  };

  // The next piece without waiting: none when it would have to wait.
  [[nodiscard]] std::optional<More> try_next_chunk_into(std::string& out);
  // The next piece, waiting as needed; called once try_next_chunk_into found none ready.
  [[nodiscard]] asio::awaitable<More> next_chunk_into(std::string& out);
  [[nodiscard]] std::optional<More> try_next_chunked_into(std::string& out);
  [[nodiscard]] asio::awaitable<More> next_chunked_into(std::string& out);
  // What a read of `count` bytes means under this framing (Length and UntilClose).
  [[nodiscard]] More accept_read(IoResult<std::size_t> count);
  // What a line of the chunked framing, or a read of a chunk's data, means where the body
  // stands: the step's result when it ends there, none when it goes on.
  [[nodiscard]] std::optional<More> accept_chunk_line(std::expected<std::string_view, Error> line);
  [[nodiscard]] std::optional<More> accept_chunk_data(IoResult<std::size_t> count);

  BodyKind kind_;
  std::uint64_t remaining_;
  ChunkPart part_ = ChunkPart::Size;
  bool done_ = false;
  std::unique_ptr<BufferedReader> reader_;
};

// One answer whose head has been read; the header lines are not kept.
struct Response {
  std::uint16_t status_code = 0;
  Body body;

  // Reads the whole body; the connection is closed when this returns.
  [[nodiscard]] static asio::awaitable<std::expected<std::string, Error>> bytes(Response response);
};

// The next line without its trailing CR and LF bytes. The end of the stream before any byte is
// Io "connection closed"; a line that is not UTF-8 is Malformed.
[[nodiscard]] asio::awaitable<std::expected<std::string, Error>> read_line(BufferedReader& reader);

// One chunk-size line and its size.
[[nodiscard]] asio::awaitable<std::expected<std::uint64_t, Error>> read_chunk_size(
    BufferedReader& reader);

// Writes one request on a connected transport and reads the answer's head, whatever its status.
[[nodiscard]] asio::awaitable<std::expected<Response, Error>> roundtrip(
    std::unique_ptr<Transport> transport, std::string_view method, std::string_view path,
    const std::optional<std::string>& body);

}  // namespace rurored::localapi::http
