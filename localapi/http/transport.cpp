/*
 * Fallback gather write: one `write` of the first non-empty buffer, or 0 without a write when none
 * has bytes.
 */
#include "localapi/http/transport.hpp"

namespace rurored::localapi::http {

asio::awaitable<IoResult<std::size_t>> Transport::write_vectored(
    std::span<const std::span<const char>> buffers) {
  for (const auto& buffer : buffers) {
    if (!buffer.empty()) co_return co_await write(buffer);
  }
  co_return 0;
}

}  // namespace rurored::localapi::http
