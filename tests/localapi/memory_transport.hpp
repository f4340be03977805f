#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "localapi/http/transport.hpp"

namespace testing_support {

// A transport that serves scripted pieces, one per read (never more than the caller's buffer),
// then end of stream or an error, and records what was written.
class MemoryTransport final : public localapi::http::Transport {
 public:
  struct Log {
    std::string written;
    int reads = 0;
  };

  MemoryTransport(std::vector<std::string> pieces, Log& log,
                  std::optional<localapi::IoError> error_at_end = std::nullopt)
      : pieces_(pieces.begin(), pieces.end()), log_(log), error_at_end_(std::move(error_at_end)) {}

  asio::awaitable<localapi::http::IoResult<std::size_t>> read(std::span<char> buffer) override {
    ++log_.reads;
    while (!pieces_.empty() && pieces_.front().empty()) pieces_.pop_front();
    if (pieces_.empty()) {
      if (error_at_end_) co_return std::unexpected(*error_at_end_);
      co_return 0;
    }
    std::string& front = pieces_.front();
    const std::size_t n = std::min(buffer.size(), front.size());
    std::copy_n(front.data(), n, buffer.data());
    front.erase(0, n);
    co_return n;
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
};

}  // namespace testing_support
