#pragma once

#include <expected>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "localapi/error.hpp"
#include "localapi/http/response.hpp"
#include "localapi/types/notify.hpp"

namespace rurored::localapi {

// The bit mask of notifications the application subscribes to.
inline constexpr std::uint64_t WATCH_MASK = 36870;

// Reads the daemon's notification stream: one JSON record per line. Dropping it closes the
// subscription's connection.
class IpnBusWatcher {
 public:
  explicit IpnBusWatcher(http::Body body);

  // The next notification, none once the stream has ended, or an error (after which the watcher
  // is dropped). Lines already received are given without reading the connection.
  [[nodiscard]] asio::awaitable<std::expected<std::optional<types::Notify>, Error>> next();

 private:
  http::Body body_;
  std::string pending_;
  std::size_t consumed_ = 0;  // bytes of pending_ already given out as lines
  std::size_t scanned_ = 0;   // bytes of pending_ known to hold no LF
  bool eof_ = false;
};

}  // namespace rurored::localapi
