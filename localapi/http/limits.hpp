#pragma once

#include <cstddef>
#include <cstdint>

namespace rurored::localapi::http {

// Largest counted response head (status line plus header lines, without line ends).
inline constexpr std::size_t MAX_HEAD_BYTES = 65536;
// Capacity of the buffered reader and largest single body read.
inline constexpr std::size_t READ_CHUNK = 8192;
// No daemon sends a line or a body this large; a peer that does would otherwise exhaust memory.
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t{256} << 20;
inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{256} << 20;

}  // namespace rurored::localapi::http
