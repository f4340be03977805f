#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "base/rgba_image.hpp"

namespace rurored::tray {

// The three faces of the tray icon, made from the one embedded image.
struct Icons {
  RgbaImage normal;  // as drawn
  RgbaImage badge;   // with a red dot in a white rim at the bottom right: wants attention
  RgbaImage dimmed;  // faint: not connected
};

// The shared icons, built on the first call (any thread; concurrent first callers wait for one
// build). An embedded image that does not decode stops the process with "tray icon: ...".
[[nodiscard]] const Icons& icons();

// Decodes a PNG into 8-bit RGBA.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_png(std::span<const unsigned char> png);

// The three variants of a decoded image.
[[nodiscard]] Icons make_icons(const RgbaImage& image);

// Decodes `png` into the three variants, or stops the process with "tray icon: ...".
[[nodiscard]] Icons icons_from_png(std::span<const unsigned char> png);

// The embedded tray image.
[[nodiscard]] std::span<const unsigned char> embedded_png();

}  // namespace rurored::tray
