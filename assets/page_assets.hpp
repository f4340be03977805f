#pragma once

#include <cstdint>
#include <span>

#include "shell/asset_provider.hpp"

// The packaged page and images, generated into the build tree from ui/dist and icons/.
namespace rurored::assets {

// The page's files as brotli streams, with the policy hashes of its script and inline code.
[[nodiscard]] shell::AssetTables page_tables();

// The default window icon: 32x32 RGBA, 4,096 bytes.
[[nodiscard]] std::span<const std::uint8_t> window_icon_rgba();

// The tray image: a 32x32 RGBA PNG file.
[[nodiscard]] std::span<const std::uint8_t> tray_png();

}  // namespace rurored::assets
