#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "localapi/http/transport.hpp"

namespace rurored::testing_support {

// A transport that serves scripted pieces, one per read (never more than the caller's buffer),
// then end of stream or an error, and records what was written. With `ready_every_other`, every
// second try_read is served at once, so that readers take both their waiting and their
// no-waiting paths.
class MemoryTransport final : public localapi::http::Transport {
 public:
  struct Log {
    std::string written;
    int reads = 0;
  };

  MemoryTransport(std::vector<std::string> pieces, Log& log,
                  std::optional<localapi::IoError> error_at_end = std::nullopt,
                  bool ready_every_other = false)
      : pieces_(pieces.begin(), pieces.end()),
        log_(log),
        error_at_end_(std::move(error_at_end)),
        ready_every_other_(ready_every_other) {}

  std::optional<localapi::http::IoResult<std::size_t>> try_read(std::span<char> buffer) override {
    if (!ready_every_other_ || (tries_++ % 2) == 0) return std::nullopt;
    return take(buffer);
  }

  asio::awaitable<localapi::http::IoResult<std::size_t>> read(std::span<char> buffer) override {
    co_return take(buffer);
  }

  localapi::http::IoResult<std::size_t> take(std::span<char> buffer) {
    ++log_.reads;
    while (!pieces_.empty() && pieces_.front().empty()) pieces_.pop_front();
    if (pieces_.empty()) {
      if (error_at_end_) return std::unexpected(*error_at_end_);
      return 0;
    }
    std::string& front = pieces_.front();
    const std::size_t n = std::min(buffer.size(), front.size());
    std::copy_n(front.data(), n, buffer.data());
    front.erase(0, n);
    return n;
  }

  asio::awaitable<localapi::http::IoResult<std::size_t>> write(
      std::span<const char> bytes) override {
    log_.written.append(bytes.data(), bytes.size());
    co_return bytes.size();
  }

  asio::awaitable<localapi::http::IoResult<void>> flush() override {
    co_return localapi::http::IoResult<void>{};
  }

  localapi::http::IoResult<void> shutdown_write() override { return {}; }

 private:
  std::deque<std::string> pieces_;
  Log& log_;
  std::optional<localapi::IoError> error_at_end_;
  bool ready_every_other_;
  unsigned tries_ = 0;
};

}  // namespace rurored::testing_support
