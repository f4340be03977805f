#include "localapi/http/response.hpp"

#include <algorithm>

#include "localapi/http/request.hpp"
#include "localapi/text.hpp"

namespace localapi::http {
namespace {

using Piece = std::expected<std::optional<std::string>, Error>;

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

}  // namespace

Body::Body(BodyKind kind, std::uint64_t remaining, std::unique_ptr<BufferedReader> reader)
    : kind_(kind), remaining_(remaining), reader_(std::move(reader)) {}

asio::awaitable<Piece> Body::next_chunk() {
  if (done_) co_return std::nullopt;
  switch (kind_) {
    case BodyKind::Empty:
      done_ = true;
      co_return std::nullopt;
    case BodyKind::Length: {
      if (remaining_ == 0) {
        done_ = true;
        co_return std::nullopt;
      }
      auto piece = co_await reader_->read_some(read_size(remaining_));
      if (!piece) co_return std::unexpected(Error::io_error(std::move(piece.error())));
      if (piece->empty()) co_return std::unexpected(Error::malformed("connection closed mid-body"));
      remaining_ -= piece->size();
      co_return std::move(*piece);
    }
    case BodyKind::Chunked:
      co_return co_await next_chunked();
    case BodyKind::UntilClose: {
      auto piece = co_await reader_->read_some(READ_CHUNK);
      if (!piece) co_return std::unexpected(Error::io_error(std::move(piece.error())));
      if (piece->empty()) {
        done_ = true;
        co_return std::nullopt;
      }
      co_return std::move(*piece);
    }
  }
  co_return std::nullopt;
}

// RFC 9112 section 7.1: size line, data, CRLF; a zero size, then trailer lines up to an empty one.
asio::awaitable<Piece> Body::next_chunked() {
  if (remaining_ == 0) {
    auto size = co_await read_chunk_size(*reader_);
    if (!size) co_return std::unexpected(std::move(size.error()));
    if (*size == 0) {
      for (;;) {
        auto trailer = co_await read_line(*reader_);
        if (!trailer) co_return std::unexpected(std::move(trailer.error()));
        if (trailer->empty()) break;
      }
      done_ = true;
      co_return std::nullopt;
    }
    remaining_ = *size;
  }
  auto piece = co_await reader_->read_some(read_size(remaining_));
  if (!piece) co_return std::unexpected(Error::io_error(std::move(piece.error())));
  if (piece->empty()) co_return std::unexpected(Error::malformed("connection closed mid-chunk"));
  remaining_ -= piece->size();
  if (remaining_ == 0) {
    auto end = co_await read_line(*reader_);
    if (!end) co_return std::unexpected(std::move(end.error()));
    if (!end->empty()) co_return std::unexpected(Error::malformed("missing CRLF after chunk"));
  }
  co_return std::move(*piece);
}

asio::awaitable<std::expected<std::string, Error>> Body::read_to_end() {
  std::string all;
  for (;;) {
    auto piece = co_await next_chunk();
    if (!piece) co_return std::unexpected(std::move(piece.error()));
    if (!*piece) co_return all;
    if (all.size() + (*piece)->size() > MAX_BODY_BYTES) {
      co_return std::unexpected(Error::malformed("body too large"));
    }
    if (all.empty()) {
      all = std::move(**piece);
    } else {
      all.append(**piece);
    }
  }
}

asio::awaitable<std::expected<std::string, Error>> Response::bytes(Response response) {
  co_return co_await response.body.read_to_end();
}

asio::awaitable<std::expected<std::string, Error>> read_line(BufferedReader& reader) {
  std::string line;
  auto end = co_await reader.read_until_lf(line, MAX_LINE_BYTES);
  if (!end) co_return std::unexpected(Error::io_error(std::move(end.error())));
  if (*end == BufferedReader::LineEnd::TooLong) {
    co_return std::unexpected(Error::malformed("line too long"));
  }
  if (line.empty()) co_return std::unexpected(Error::io_error(IoError::other("connection closed")));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!is_utf8(line)) co_return std::unexpected(Error::malformed("non-UTF-8 line"));
  co_return line;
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
    auto line = co_await read_line(*reader);
    if (!line) co_return std::unexpected(std::move(line.error()));
    if (line->empty()) break;
    head_size += line->size();
    if (head_size > MAX_HEAD_BYTES) {
      co_return std::unexpected(Error::malformed("response head too large"));
    }
    add_header_line(*line, headers);
  }

  const auto framing = choose_framing(method, *status_code, headers);
  if (!framing) co_return std::unexpected(framing.error());
  co_return Response{*status_code, Body(framing->kind, framing->length, std::move(reader))};
}

}  // namespace localapi::http
