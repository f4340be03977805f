#include "localapi/http/buffered_reader.hpp"

#include <algorithm>
#include <cstring>

namespace localapi::http {

BufferedReader::BufferedReader(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)), buffer_(new char[READ_CHUNK]) {}

asio::awaitable<IoResult<std::size_t>> BufferedReader::fill() {
  begin_ = end_ = 0;
  auto n = co_await transport_->read(std::span<char>(buffer_.get(), READ_CHUNK));
  if (!n) co_return std::unexpected(std::move(n.error()));
  end_ = *n;
  co_return *n;
}

asio::awaitable<IoResult<BufferedReader::LineEnd>> BufferedReader::read_until_lf(std::string& line,
                                                                                 std::size_t max) {
  for (;;) {
    if (begin_ == end_) {
      auto n = co_await fill();
      if (!n) co_return std::unexpected(std::move(n.error()));
      if (*n == 0) co_return LineEnd::EndOfStream;
    }
    const char* start = buffer_.get() + begin_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t take =
        lf != nullptr ? static_cast<std::size_t>(lf - start) + 1 : end_ - begin_;
    if (line.size() + take > max) co_return LineEnd::TooLong;
    line.append(start, take);
    begin_ += take;
    if (lf != nullptr) co_return LineEnd::Found;
  }
}

asio::awaitable<IoResult<std::string>> BufferedReader::read_some(std::size_t max) {
  if (begin_ == end_ && max >= READ_CHUNK) {
    // Nothing buffered and a large read: skip the copy through the buffer.
    std::string piece(max, '\0');
    auto n = co_await transport_->read(std::span<char>(piece.data(), piece.size()));
    if (!n) co_return std::unexpected(std::move(n.error()));
    piece.resize(*n);
    co_return piece;
  }
  if (begin_ == end_) {
    auto n = co_await fill();
    if (!n) co_return std::unexpected(std::move(n.error()));
  }
  const std::size_t take = std::min(max, end_ - begin_);
  std::string piece(buffer_.get() + begin_, take);
  begin_ += take;
  co_return piece;
}

}  // namespace localapi::http
