/*
 * Assembles the application context from the configuration, package information, icon, page
 * permissions and assets. The steps run in order and the first failure ends them, its text handed
 * to the caller.
 */
#include "app/config/build_context.hpp"

#include "app/config/app_config.hpp"
#include "app/config/permissions.hpp"
#include "assets/page_assets.hpp"

namespace rurored::config {

std::expected<shell::AppContext, std::string> build_context(shell::AssetProvider assets) {
  auto config = make_config();
  if (!config) return std::unexpected(config.error());
  for (const auto& window : config->windows) {
    // Checked before the configuration is moved into the context; one unsupported window fails the
    // whole build.
    if (auto supported = shell::check_window_supported(window); !supported) {
      return std::unexpected(supported.error());
    }
  }
  auto package = make_package_info();
  if (!package) return std::unexpected(package.error());
  const auto icon = assets::window_icon_rgba();
  // Must agree with the width and height given below: 32 * 32 pixels of 4 bytes make 4096.
  if (icon.size() != 32 * 32 * 4) return std::unexpected("the window icon is not 32x32 RGBA");
  return shell::AppContext{
      .config = std::move(*config),
      .package = std::move(*package),
      .default_window_icon = {.width = 32, .height = 32, .rgba = {icon.begin(), icon.end()}},
      .authority = shell::Authority(page_permissions()),
      .assets = assets,
  };
}

std::expected<shell::AppContext, std::string> build_context() {
  return build_context(shell::AssetProvider(assets::page_tables()));
}

}  // namespace rurored::config
