/*
 * Serves response bytes from one fixed buffer in front of the transport, so short lines don't each
 * cost a socket read. The bytes between `begin_` and `end_` are those received but not yet handed
 * out, and every read path uses them up before it asks the stream for more. The non-waiting calls
 * take what is at hand and leave the state fit for their waiting counterparts to carry on. Large
 * body reads skip the buffer once it is empty.
 */
#include "localapi/http/buffered_reader.hpp"

#include <algorithm>
#include <cstring>

namespace rurored::localapi::http {

BufferedReader::BufferedReader(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)), buffer_(new char[READ_CHUNK]) {}

asio::awaitable<IoResult<std::size_t>> BufferedReader::fill() {
  // Resetting the window discards whatever it held, so callers come here only when `begin_ ==
  // end_`. A failed read then leaves it empty.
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
    // Checked before anything is consumed: on TooLong the bytes stay in the buffer and `line`
    // keeps only earlier pieces.
    if (!make_room(line, take, max)) co_return LineEnd::TooLong;
    line.append(start, take);
    begin_ += take;
    if (lf != nullptr) co_return LineEnd::Found;
  }
}

namespace {

// Grows `out` by `max` bytes without zero-filling them and gives the new tail, so a read lands
// in place instead of being copied through the buffer. The caller trims what it did not fill.
std::span<char> open_tail(std::string& out, std::size_t max) {
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + max, [](char*, std::size_t size) { return size; });
  return std::span<char>(out.data() + old, max);
}

}  // namespace

std::optional<std::string_view> BufferedReader::take_line() {
  const char* start = buffer_.get() + begin_;
  const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
  // A partial line is left unconsumed, so read_until_lf can start from the same byte.
  if (lf == nullptr) return std::nullopt;
  const auto take = static_cast<std::size_t>(lf - start) + 1;
  begin_ += take;
  return std::string_view(start, take);
}

std::size_t BufferedReader::take_buffered(std::string& out, std::size_t max) {
  const std::size_t take = std::min(max, end_ - begin_);
  out.append(buffer_.get() + begin_, take);
  begin_ += take;
  return take;
}

std::optional<IoResult<std::size_t>> BufferedReader::try_append_some(std::string& out,
                                                                     std::size_t max) {
  if (begin_ == end_ && max >= READ_CHUNK) {
    const std::size_t old = out.size();
    auto n = transport_->try_read(open_tail(out, max));
    // Cuts the tail back to the bytes received; nothing ready or an error counts as 0, which
    // restores the old size.
    out.resize(old + (n && *n ? **n : 0));
    return n;
  }
  if (begin_ == end_) {
    auto n = transport_->try_read(std::span<char>(buffer_.get(), READ_CHUNK));
    // Returns before the window is touched, so it stays empty for append_some.
    if (!n || !*n) return n;
    begin_ = 0;
    end_ = **n;
  }
  return take_buffered(out, max);
}

asio::awaitable<IoResult<std::size_t>> BufferedReader::append_some(std::string& out,
                                                                   std::size_t max) {
  if (begin_ == end_ && max >= READ_CHUNK) {
    const std::size_t old = out.size();
    // The span points into `out` across the suspension, so `out` must stay alive and unchanged
    // until the read completes.
    auto n = co_await transport_->read(open_tail(out, max));
    out.resize(old + (n ? *n : 0));
    co_return n;
  }
  if (begin_ == end_) {
    auto n = co_await fill();
    if (!n) co_return std::unexpected(std::move(n.error()));
  }
  // After a fill of 0 bytes the window is empty, so this gives 0, the end-of-stream count.
  co_return take_buffered(out, max);
}

}  // namespace rurored::localapi::http
