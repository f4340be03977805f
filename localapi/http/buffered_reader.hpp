#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "localapi/http/limits.hpp"
#include "localapi/http/transport.hpp"

namespace rurored::localapi::http {

// Reads through a buffer of READ_CHUNK bytes over a Transport it owns.
class BufferedReader {
 public:
  explicit BufferedReader(std::unique_ptr<Transport> transport);

  enum class LineEnd { Found, EndOfStream, TooLong };

  // Appends bytes up to and including the first LF, or up to the end of the stream, to `line`;
  // stops with TooLong rather than let `line` grow past `max` bytes.
  [[nodiscard]] asio::awaitable<IoResult<LineEnd>> read_until_lf(std::string& line,
                                                                 std::size_t max);

  // Takes a whole line, LF included, when the buffer already holds one; none otherwise. The
  // view lasts until the next call on this reader.
  [[nodiscard]] std::optional<std::string_view> take_line();

  // One read of at most `max` bytes, appended to `out`: from the buffer when it holds any, else
  // from the stream. Gives the count; 0 means the peer closed the stream. `out` is unchanged on
  // failure.
  [[nodiscard]] std::optional<IoResult<std::size_t>> try_append_some(std::string& out,
                                                                     std::size_t max);
  // The same read, waiting for the stream: for when try_append_some found nothing ready.
  [[nodiscard]] asio::awaitable<IoResult<std::size_t>> append_some(std::string& out,
                                                                   std::size_t max);

  [[nodiscard]] Transport& transport() { return *transport_; }

 private:
  [[nodiscard]] asio::awaitable<IoResult<std::size_t>> fill();
  // Appends up to `max` buffered bytes to `out`.
  std::size_t take_buffered(std::string& out, std::size_t max);

  std::unique_ptr<Transport> transport_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace rurored::localapi::http
