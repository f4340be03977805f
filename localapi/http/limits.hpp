#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rurored::localapi::http {

// Largest counted response head (status line plus header lines, without line ends).
inline constexpr std::size_t MAX_HEAD_BYTES = 65536;
// Capacity of the buffered reader and largest single body read.
inline constexpr std::size_t READ_CHUNK = 8192;
// No daemon sends a line or a body this large; a peer that does would otherwise exhaust memory.
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t{256} << 20;
inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{256} << 20;

// Makes room for `extra` more bytes in `buffer`, which may hold at most `limit`; false, with
// nothing changed, when they would not fit. The capacity doubles, then goes straight to `limit`
// once doubling would pass half of it, so the buffer never holds more than `limit`; while it
// grows, the old copy is held beside the new one.
[[nodiscard]] inline bool make_room(std::string& buffer, std::size_t extra, std::size_t limit) {
  if (buffer.size() > limit || extra > limit - buffer.size()) return false;
  const std::size_t need = buffer.size() + extra;
  if (need <= buffer.capacity()) return true;
  std::size_t next = std::max(need, buffer.capacity() * 2);
  if (next > limit / 2) next = limit;
  buffer.reserve(next);
  return true;
}

}  // namespace rurored::localapi::http
