#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rurored::shell {

// A colour with 8 bits per channel.
struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The declaration of one window. Members start at the shell's defaults; options left unset
// leave the choice to the desktop (position, size limits, user agent).
struct WindowConfig {
  std::string label = "main";
  // A path inside the packaged page, or an external address.
  std::string url = "index.html";
  std::string title{};
  double width = 800.0;  // logical pixels
  double height = 600.0;
  std::optional<double> x{};
  std::optional<double> y{};
  std::optional<double> min_width{};
  std::optional<double> min_height{};
  std::optional<double> max_width{};
  std::optional<double> max_height{};
  bool resizable = true;
  bool visible = true;
  bool skip_taskbar = false;
  std::optional<Rgba> background_color{};
  bool decorations = true;
  bool focus = true;
  bool center = false;
  bool shadow = true;
  bool create = true;
  bool drag_drop_enabled = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focusable = true;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  bool fullscreen = false;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool hidden_title = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  std::optional<std::string> user_agent{};
};

// How the page is secured.
struct SecurityConfig {
  // The content security policy served with the page: whole policy text.
  std::string csp{};
  // The policy of development runs against the development server; never served by a packaged
  // program.
  std::string dev_csp{};
  // The shell adds the page's script and style hashes and nonces to the served policy.
  bool csp_modification = true;
  bool freeze_prototype = false;
  // Pages may load local files through an asset protocol; off, with an empty scope.
  bool asset_protocol = false;
  std::vector<std::string> asset_protocol_scope{};
};

// Settings only the build and the packaging read; the running program never does.
struct BuildConfig {
  std::string dev_url{};        // the development server
  std::string frontend_dist{};  // the built page, relative to the configuration's source folder
  std::vector<std::string> bundle_icons{};
};

// The packaged configuration of an application: fixed at build time, read-only at run time.
struct AppConfig {
  std::string product_name{};
  std::string version{};
  std::string identifier{};
  std::vector<WindowConfig> windows{};
  SecurityConfig security{};
  // Plugin name to its settings; a JSON object.
  nlohmann::json plugins = nlohmann::json::object();
  BuildConfig build{};

  // The declaration labelled `label`, or null.
  [[nodiscard]] const WindowConfig* window(std::string_view label) const;
  // The settings of `plugin`, or a null JSON value when it has none.
  [[nodiscard]] const nlohmann::json& plugin(std::string_view plugin) const;
};

// The settings of `plugin` in a JSON object of plugin settings, or a null JSON value when it has
// none.
[[nodiscard]] const nlohmann::json& plugin_settings(const nlohmann::json& plugins,
                                                    std::string_view plugin);

// Refuses a window declaration that sets, to anything but its default, a setting the window does
// not honour: "window {label}: the setting {name} is not supported".
[[nodiscard]] std::expected<void, std::string> check_window_supported(const WindowConfig& window);

}  // namespace rurored::shell
