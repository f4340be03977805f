#include "localapi/http/response.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "localapi/http/request.hpp"

namespace rurored::localapi::http {
namespace {

using Piece = std::expected<std::optional<std::string>, Error>;

constexpr std::string_view kHeadTooLarge = "response head too large";
constexpr std::string_view kBodyTooLarge = "body too large";

// The room a body of unknown length starts with.
constexpr std::size_t kUnknownLengthStart = std::size_t{4} << 20;
// Below this, a finished body is copied into a buffer of its own size.
constexpr std::size_t kShrinkBelow = std::size_t{64} << 10;

std::size_t read_size(std::uint64_t remaining) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(remaining, READ_CHUNK));
}

asio::awaitable<std::expected<void, Error>> write_all(Transport& transport,
                                                      std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = co_await transport.write(std::span<const char>(bytes.data(), bytes.size()));
    if (!n) co_return std::unexpected(Error::io_error(std::move(n.error())));
    if (*n == 0) co_return std::unexpected(Error::io_error(IoError::other("write zero")));
    bytes.remove_prefix(*n);
  }
  auto flushed = co_await transport.flush();
  if (!flushed) co_return std::unexpected(Error::io_error(std::move(flushed.error())));
  co_return std::expected<void, Error>{};
}

// The text of a line read up to its LF or the end of the stream.
std::expected<std::string_view, Error> line_text(std::string_view line) {
  if (line.empty()) return std::unexpected(Error::io_error(IoError::other("connection closed")));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!utf8::is_valid(line)) return std::unexpected(Error::malformed("non-UTF-8 line"));
  return line;
}

std::expected<std::string, Error> finish_line(std::string line) {
  const auto text = line_text(line);
  if (!text) return std::unexpected(text.error());
  line.resize(text->size());
  return line;
}

// read_line without waiting, when the buffer already holds the whole line.
std::optional<std::expected<std::string, Error>> try_read_line(BufferedReader& reader) {
  const auto line = reader.take_line();
  if (!line) return std::nullopt;
  const auto text = line_text(*line);
  if (!text) return std::unexpected(text.error());
  return std::string(*text);
}

// read_line with the line, its line end included, held to `max` bytes: `too_long` past them.
asio::awaitable<std::expected<std::string, Error>> read_line_within(BufferedReader& reader,
                                                                    std::size_t max,
                                                                    std::string_view too_long) {
  if (auto ready = try_read_line(reader)) co_return std::move(*ready);
  std::string line;
  auto end = co_await reader.read_until_lf(line, max);
  if (!end) co_return std::unexpected(Error::io_error(std::move(end.error())));
  if (*end == BufferedReader::LineEnd::TooLong) {
    co_return std::unexpected(Error::malformed(std::string(too_long)));
  }
  co_return finish_line(std::move(line));
}

}  // namespace

Body::Body(BodyKind kind, std::uint64_t remaining, std::unique_ptr<BufferedReader> reader)
    : kind_(kind), remaining_(remaining), reader_(std::move(reader)) {}

Body::More Body::accept_read(IoResult<std::size_t> count) {
  if (!count) return std::unexpected(Error::io_error(std::move(count.error())));
  if (kind_ == BodyKind::Length) {
    if (*count == 0) return std::unexpected(Error::malformed("connection closed mid-body"));
    remaining_ -= *count;
    return true;
  }
  if (*count == 0) {  // until close: the daemon closed
    done_ = true;
    return false;
  }
  return true;
}

std::optional<Body::More> Body::try_next_chunk_into(std::string& out) {
  if (done_) return More{false};
  std::size_t max = READ_CHUNK;
  switch (kind_) {
    case BodyKind::Empty:
      done_ = true;
      return More{false};
    case BodyKind::Length:
      if (remaining_ == 0) {
        done_ = true;
        return More{false};
      }
      max = read_size(remaining_);
      break;
    case BodyKind::Chunked:
      return try_next_chunked_into(out);
    case BodyKind::UntilClose:
      break;
  }
  auto ready = reader_->try_append_some(out, max);
  if (!ready) return std::nullopt;
  return accept_read(std::move(*ready));
}

asio::awaitable<Body::More> Body::next_chunk_into(std::string& out) {
  switch (kind_) {
    case BodyKind::Empty:  // try_next_chunk_into always finds these ready
      break;
    case BodyKind::Length: {
      auto count = co_await reader_->append_some(out, read_size(remaining_));
      co_return accept_read(std::move(count));
    }
    case BodyKind::Chunked:
      co_return co_await next_chunked_into(out);
    case BodyKind::UntilClose: {
      auto count = co_await reader_->append_some(out, READ_CHUNK);
      co_return accept_read(std::move(count));
    }
  }
  co_return false;
}

asio::awaitable<Piece> Body::next_chunk() {
  std::string piece;
  std::optional<More> more = try_next_chunk_into(piece);
  if (!more) more = co_await next_chunk_into(piece);
  if (!*more) co_return std::unexpected(std::move(more->error()));
  if (!**more) co_return std::nullopt;
  co_return piece;
}

// RFC 9112 section 7.1: size line, data, CRLF; a zero size, then trailer lines up to an empty one.
std::optional<Body::More> Body::accept_chunk_line(std::expected<std::string_view, Error> line) {
  if (!line) return std::unexpected(std::move(line.error()));
  switch (part_) {
    case ChunkPart::Size: {
      const auto size = parse_chunk_size(*line);
      if (!size) return std::unexpected(size.error());
      remaining_ = *size;
      part_ = *size == 0 ? ChunkPart::Trailer : ChunkPart::Data;
      return std::nullopt;
    }
    case ChunkPart::DataEnd:
      if (!line->empty()) return std::unexpected(Error::malformed("missing CRLF after chunk"));
      part_ = ChunkPart::Size;
      return More{true};  // the chunk's last piece, announced once its line end is read
    case ChunkPart::Trailer:
      if (!line->empty()) return std::nullopt;
      done_ = true;
      return More{false};
    case ChunkPart::Data:
      break;
  }
  return std::nullopt;
}

std::optional<Body::More> Body::accept_chunk_data(IoResult<std::size_t> count) {
  if (!count) return std::unexpected(Error::io_error(std::move(count.error())));
  if (*count == 0) return std::unexpected(Error::malformed("connection closed mid-chunk"));
  remaining_ -= *count;
  if (remaining_ > 0) return More{true};
  part_ = ChunkPart::DataEnd;
  return std::nullopt;
}

// Each step takes what is already buffered or waiting in the socket without a suspension.
std::optional<Body::More> Body::try_next_chunked_into(std::string& out) {
  for (;;) {
    std::optional<More> end;
    if (part_ == ChunkPart::Data) {
      auto count = reader_->try_append_some(out, read_size(remaining_));
      if (!count) return std::nullopt;
      end = accept_chunk_data(std::move(*count));
    } else {
      const auto line = reader_->take_line();
      if (!line) return std::nullopt;
      end = accept_chunk_line(line_text(*line));
    }
    if (end) return end;
  }
}

asio::awaitable<Body::More> Body::next_chunked_into(std::string& out) {
  for (;;) {
    std::optional<More> end;
    if (part_ == ChunkPart::Data) {
      auto count = co_await reader_->append_some(out, read_size(remaining_));
      end = accept_chunk_data(std::move(count));
    } else {
      auto line = co_await read_line(*reader_);
      if (line) {
        end = accept_chunk_line(std::string_view(*line));
      } else {
        end = accept_chunk_line(std::unexpected(std::move(line.error())));
      }
    }
    if (end) co_return std::move(*end);
    if (auto ready = try_next_chunked_into(out)) co_return std::move(*ready);
  }
}

asio::awaitable<std::expected<std::string, Error>> Body::read_to_end() {
  const auto too_large = [] {
    return std::unexpected(Error::malformed(std::string(kBodyTooLarge)));
  };
  std::string all;
  if (kind_ == BodyKind::Empty) {
    // Nothing to read, so no room is made.
    done_ = true;
    co_return all;
  }
  if (kind_ == BodyKind::Length) {
    if (remaining_ > MAX_BODY_BYTES) co_return too_large();
    // The announced length is reserved whole, so the body is never copied as it grows. The
    // peer's number is not trusted, but pages the body never reaches are never touched: a false
    // length costs address space, not memory.
    all.reserve(static_cast<std::size_t>(remaining_));
  } else {
    // Without a length, room for a large answer up front saves copying it as it grows, at no cost
    // in memory for the same reason.
    all.reserve(kUnknownLengthStart);
  }
  for (;;) {
    // Room for the next piece is made before the read, within the limit and one piece over it,
    // so growing never takes more memory than the limit allows. A length's last piece is short.
    const std::size_t piece = kind_ == BodyKind::Length ? read_size(remaining_) : READ_CHUNK;
    if (all.size() + piece > all.capacity() && all.size() <= MAX_BODY_BYTES) {
      // Past its first room, a body without a length gets room for the largest body allowed, at
      // once and for the same reason: growing by doubling would copy the body each time, holding
      // both copies while it does, so an endless body would peak well past the limit, by how
      // much depending on where the copies fell.
      all.reserve(MAX_BODY_BYTES + READ_CHUNK);
    }
    if (!make_room(all, piece, MAX_BODY_BYTES + READ_CHUNK)) co_return too_large();
    // Pieces land straight in the result; those already received cost no suspension.
    std::optional<More> ready = try_next_chunk_into(all);
    if (!ready) ready = co_await next_chunk_into(all);
    if (!*ready) co_return std::unexpected(std::move(ready->error()));
    if (!**ready) {
      // A small body gives back the room it did not use, for whoever keeps it.
      if (all.size() < kShrinkBelow) all.shrink_to_fit();
      co_return all;
    }
    if (all.size() > MAX_BODY_BYTES) co_return too_large();
  }
}

asio::awaitable<std::expected<std::string, Error>> Response::bytes(Response response) {
  co_return co_await response.body.read_to_end();
}

asio::awaitable<std::expected<std::string, Error>> read_line(BufferedReader& reader) {
  co_return co_await read_line_within(reader, MAX_LINE_BYTES, "line too long");
}

asio::awaitable<std::expected<std::uint64_t, Error>> read_chunk_size(BufferedReader& reader) {
  auto line = co_await read_line(reader);
  if (!line) co_return std::unexpected(std::move(line.error()));
  co_return parse_chunk_size(*line);
}

asio::awaitable<std::expected<Response, Error>> roundtrip(std::unique_ptr<Transport> transport,
                                                          std::string_view method,
                                                          std::string_view path,
                                                          const std::optional<std::string>& body) {
  {
    const std::string request = encode_request(method, path, body);
    auto written = co_await write_all(*transport, request);
    if (!written) co_return std::unexpected(std::move(written.error()));
  }
  auto reader = std::make_unique<BufferedReader>(std::move(transport));

  auto status_line = co_await read_line(*reader);
  if (!status_line) co_return std::unexpected(std::move(status_line.error()));
  const auto status_code = parse_status_line(*status_line);
  if (!status_code) co_return std::unexpected(status_code.error());

  std::size_t head_size = status_line->size();
  HeaderList headers;
  for (;;) {
    // Held to what is left of the head as the bytes arrive, so an endless header line stops at
    // the limit; the CR LF that ends it is not counted.
    const std::size_t left = head_size < MAX_HEAD_BYTES ? MAX_HEAD_BYTES - head_size : 0;
    auto line = co_await read_line_within(*reader, left + 2, kHeadTooLarge);
    if (!line) co_return std::unexpected(std::move(line.error()));
    if (line->empty()) break;
    head_size += line->size();
    if (head_size > MAX_HEAD_BYTES)
      co_return std::unexpected(Error::malformed(std::string(kHeadTooLarge)));
    add_header_line(*line, headers);
  }

  const auto framing = choose_framing(method, *status_code, headers);
  if (!framing) co_return std::unexpected(framing.error());
  co_return Response{*status_code, Body(framing->kind, framing->length, std::move(reader))};
}

}  // namespace rurored::localapi::http
