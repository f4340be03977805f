#include "localapi/ipn_bus_watcher.hpp"

#include <cstring>

#include "localapi/http/limits.hpp"
#include "localapi/text.hpp"
#include "localapi/types/decode.hpp"

namespace rurored::localapi {
namespace {

using Next = std::expected<std::optional<types::Notify>, Error>;

Next decode_line(std::string_view line) {
  auto notify = types::decode<types::Notify>(line);
  if (!notify) return std::unexpected(Error::decode(std::move(notify.error())));
  return std::move(*notify);
}

}  // namespace

IpnBusWatcher::IpnBusWatcher(http::Body body) : body_(std::move(body)) {}

asio::awaitable<Next> IpnBusWatcher::next() {
  for (;;) {
    // Only the bytes that arrived since the last look are searched, so a long line stays linear.
    const char* base = pending_.data();
    const auto* lf =
        static_cast<const char*>(std::memchr(base + scanned_, '\n', pending_.size() - scanned_));
    if (lf != nullptr) {
      const auto end = static_cast<std::size_t>(lf - base) + 1;
      if (end - consumed_ > http::MAX_LINE_BYTES) {
        co_return std::unexpected(Error::malformed("line too long"));
      }
      const std::string_view line =
          trim_ascii(std::string_view(pending_).substr(consumed_, end - consumed_));
      consumed_ = scanned_ = end;
      if (line.empty()) continue;
      co_return decode_line(line);
    }
    scanned_ = pending_.size();
    if (consumed_ > 0) {
      pending_.erase(0, consumed_);
      scanned_ -= consumed_;
      consumed_ = 0;
    }
    // The line in progress alone, not the piece that will end it, is held to the limit, so where
    // the pieces split does not matter.
    if (pending_.size() > http::MAX_LINE_BYTES) {
      co_return std::unexpected(Error::malformed("line too long"));
    }
    if (eof_) {
      const std::string rest = std::exchange(pending_, {});
      scanned_ = 0;
      const std::string_view line = trim_ascii(rest);
      if (line.empty()) co_return std::nullopt;
      co_return decode_line(line);
    }
    auto piece = co_await body_.next_chunk();
    if (!piece) co_return std::unexpected(std::move(piece.error()));
    if (!*piece) {
      eof_ = true;
      continue;
    }
    // Grown within the limit and one piece over it, never to twice the limit.
    if (!http::make_room(pending_, (*piece)->size(), http::MAX_LINE_BYTES + http::READ_CHUNK)) {
      co_return std::unexpected(Error::malformed("line too long"));
    }
    pending_.append(**piece);
  }
}

}  // namespace rurored::localapi
