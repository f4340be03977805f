#pragma once

#include <cstdint>
#include <vector>

namespace rurored {

// An image as raw pixels: rows from the top without padding, 4 bytes a pixel (red, green, blue,
// alpha), not premultiplied. The window icon and the tray's images alike.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba{};  // width * height * 4 bytes

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace rurored
