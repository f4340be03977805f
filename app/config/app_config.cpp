#include "app/config/app_config.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/web_url.hpp"

namespace rurored::config {
namespace {

using shell::WindowConfig;

WindowConfig main_window() {
  WindowConfig w;
  w.label = std::string(MAIN_WINDOW);
  w.url = "index.html";
  w.title = std::string(PRODUCT_NAME);
  w.width = 360.0;
  w.height = 480.0;
  w.resizable = false;
  // Start-up shows it unless "--hidden" is given.
  w.visible = false;
  // The tray is the way back to it; start-up gives it an entry when there is no tray host.
  w.skip_taskbar = true;
  // The page's dark background, so the window does not flash white before the page paints.
  w.background_color = shell::Rgba{.red = 10, .green = 20, .blue = 16, .alpha = 255};
  return w;
}

std::string policy(std::string_view connect_sources) {
  return "default-src 'self'; img-src 'self' data:; connect-src " + std::string(connect_sources);
}

}  // namespace

std::string_view version_text() {
  return RURORED_VERSION_TEXT;
}

std::string_view updater_pubkey() {
  return RURORED_UPDATER_PUBKEY_TEXT;
}

std::expected<AppConfig, std::string> make_config() {
  AppConfig c;
  c.product_name = std::string(PRODUCT_NAME);
  c.version = std::string(version_text());
  c.identifier = std::string(IDENTIFIER);
  c.windows.push_back(main_window());

  const std::string ipc = "ipc: " + std::string(IPC_ORIGIN);
  c.security.csp = policy(ipc);
  c.security.dev_csp = policy("'self' " + ipc + " ws://127.0.0.1:1780");

  // Object members sort by name, which keeps them in their declared order: endpoints, pubkey.
  nlohmann::json updater = nlohmann::json::object();
  updater["endpoints"] = nlohmann::json::array({std::string(UPDATE_ENDPOINT)});
  updater["pubkey"] = std::string(updater_pubkey());
  c.plugins = nlohmann::json::object();
  c.plugins["updater"] = std::move(updater);

  c.build.dev_url = "http://127.0.0.1:1780/";
  if (!is_web_url(c.build.dev_url)) return std::unexpected("invalid development URL");
  c.build.frontend_dist = "../../ui/dist";
  c.build.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico",    "icons/icon.png"};
  return c;
}

std::expected<shell::PackageInfo, std::string> make_package_info() {
  auto version = semver::parse(version_text());
  if (!version) return std::unexpected(version.error());
  return shell::PackageInfo{
      .name = std::string(PRODUCT_NAME),
      .version = std::move(*version),
      .authors = "",
      .description = std::string(PRODUCT_NAME) + ": menu-bar client for Vevodivo Networking",
      .package_name = "vevodivo-connect",
  };
}

const AppConfig& packaged() {
  static const AppConfig config = [] {
    auto c = make_config();
    if (!c) {
      std::fprintf(stderr, "packaged configuration: %s\n", c.error().c_str());
      std::abort();
    }
    return std::move(*c);
  }();
  return config;
}

}  // namespace rurored::config
