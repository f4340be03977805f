/*
 * Decodes the embedded PNG once and derives the three tray faces from it. From decoding through
 * painting and dimming, the pixels stay in packed RGBA rows, four bytes a pixel. Decoding reports
 * failure as a value, which icons_from_png turns into an abort.
 */
#include "app/tray/icons.hpp"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rurored::tray {
namespace {

void paint_badge(RgbaImage& image) {
  // Single precision throughout, in this order: the pixels it picks are part of the look.
  const float width = static_cast<float>(image.width);
  const float height = static_cast<float>(image.height);
  // The width alone sets the radius. For a 32-pixel square, r is 7.04 and the centre 24.46 both
  // ways, so red reaches 5.54 pixels out and the white rim runs on to 7.04.
  const float r = 0.22f * width;
  const float cx = (width - r) - 0.5f;
  const float cy = (height - r) - 0.5f;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) - cx;
      const float dy = (static_cast<float>(y) + 0.5f) - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      unsigned char* pixel = &image.rgba[(std::size_t{y} * image.width + x) * 4];
      if (d <= r - 1.5f) {
        pixel[0] = 0xE5, pixel[1] = 0x3E, pixel[2] = 0x30, pixel[3] = 0xFF;
      } else if (d <= r) {
        pixel[0] = 0xFF, pixel[1] = 0xFF, pixel[2] = 0xFF, pixel[3] = 0xFF;
      }
    }
  }
}

// Scales only the alpha bytes, to two fifths: 255 becomes 102. The product is an int, so it does
// not overflow a byte.
void dim(RgbaImage& image) {
  for (std::size_t at = 3; at < image.rgba.size(); at += 4) {
    image.rgba[at] = static_cast<unsigned char>(image.rgba[at] * 2 / 5);
  }
}

}  // namespace

std::expected<RgbaImage, std::string> decode_png(std::span<const unsigned char> png) {
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) {
    std::string error = reader.message;
    png_image_free(&reader);
    return std::unexpected(error);
  }
  // Set between the two reads, so that libpng converts to RGBA and the buffer size below counts
  // four bytes a pixel.
  reader.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = reader.width;
  image.height = reader.height;
  image.rgba.resize(PNG_IMAGE_SIZE(reader));
  // A row stride of 0 means rows packed without gaps, which the index in paint_badge relies on.
  if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string error = reader.message;
    png_image_free(&reader);
    return std::unexpected(error);
  }
  return image;
}

Icons make_icons(const RgbaImage& image) {
  Icons icons{.normal = image, .badge = image, .dimmed = image};
  paint_badge(icons.badge);
  dim(icons.dimmed);
  return icons;
}

Icons icons_from_png(std::span<const unsigned char> png) {
  auto image = decode_png(png);
  if (!image) {
    std::fprintf(stderr, "tray icon: %s\n", image.error().c_str());
    std::abort();
  }
  return make_icons(*image);
}

const Icons& icons() {
  static const Icons shared = icons_from_png(embedded_png());
  return shared;
}

}  // namespace rurored::tray
