#pragma once

#include <cstdint>
#include <span>

namespace rurored::shell {

// Raw RGBA pixels, rows from the top without padding, lying in static storage: referred to, not
// copied, until use.
struct RgbaImage {
  std::span<const std::uint8_t> rgba{};  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace rurored::shell
