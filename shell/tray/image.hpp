#pragma once

#include <cstdint>
#include <vector>

namespace rurored::shell::tray {

// An RGBA image: rows from the top, 4 bytes a pixel (red, green, blue, alpha), not premultiplied.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace rurored::shell::tray
