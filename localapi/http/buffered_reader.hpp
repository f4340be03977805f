#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "localapi/http/limits.hpp"
#include "localapi/http/transport.hpp"

namespace localapi::http {

// Reads through a buffer of READ_CHUNK bytes over a Transport it owns.
class BufferedReader {
 public:
  explicit BufferedReader(std::unique_ptr<Transport> transport);

  enum class LineEnd { Found, EndOfStream, TooLong };

  // Appends bytes up to and including the first LF, or up to the end of the stream, to `line`;
  // stops with TooLong rather than let `line` grow past `max` bytes.
  [[nodiscard]] asio::awaitable<IoResult<LineEnd>> read_until_lf(std::string& line,
                                                                 std::size_t max);

  // One read of at most `max` bytes: from the buffer when it holds any, else from the stream.
  // An empty result means the peer closed the stream.
  [[nodiscard]] asio::awaitable<IoResult<std::string>> read_some(std::size_t max);

  [[nodiscard]] Transport& transport() { return *transport_; }

 private:
  [[nodiscard]] asio::awaitable<IoResult<std::size_t>> fill();

  std::unique_ptr<Transport> transport_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace localapi::http
