#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

#include <asio/awaitable.hpp>

#include "localapi/io_error.hpp"

namespace rurored::localapi::http {

template <class T>
using IoResult = std::expected<T, IoError>;

// A two-way byte stream that one exchange owns alone. Destroying it closes the connection.
class Transport {
 public:
  virtual ~Transport() = default;

  // Reads some bytes into `buffer`; 0 means the peer closed the stream.
  [[nodiscard]] virtual asio::awaitable<IoResult<std::size_t>> read(std::span<char> buffer) = 0;
  // Writes some of `bytes`; returns how many were taken.
  [[nodiscard]] virtual asio::awaitable<IoResult<std::size_t>> write(
      std::span<const char> bytes) = 0;
  [[nodiscard]] virtual asio::awaitable<IoResult<void>> flush() = 0;
  // Reads without waiting: the count as `read` gives it, or none when it would have to wait.
  // Lets a reader skip a suspension when bytes are already there.
  [[nodiscard]] virtual std::optional<IoResult<std::size_t>> try_read(std::span<char>) {
    return std::nullopt;
  }
  [[nodiscard]] virtual IoResult<void> shutdown_write() = 0;

  // Writes from several buffers; by default only the first non-empty one.
  [[nodiscard]] virtual asio::awaitable<IoResult<std::size_t>> write_vectored(
      std::span<const std::span<const char>> buffers);
  [[nodiscard]] virtual bool prefers_vectored() const { return false; }
};

}  // namespace rurored::localapi::http
