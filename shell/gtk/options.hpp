#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_config.hpp"
#include "shell/asset_serving.hpp"
#include "shell/command_router.hpp"
#include "base/rgba_image.hpp"

// As WebKit declares it, so that users of the options need not include WebKit.
typedef struct _WebKitWebView WebKitWebView;

namespace rurored::shell::gtk {

// The page's own origin: a custom scheme served from the packaged assets.
inline constexpr std::string_view PAGE_SCHEME = "rurored";
inline constexpr std::string_view PAGE_ORIGIN = "rurored://localhost";

// Everything the application is built from.
struct AppOptions {
  std::string name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;  // each made, hidden unless `visible`
  nlohmann::json plugins = nlohmann::json::object();
  std::vector<std::string> argv;  // the whole command line, the program first
  RgbaImage icon;
  // Answers a request for the page's origin; called on runtime threads, several at once.
  std::function<AssetAnswer(std::string_view uri)> serve;
  // Which page may call which command; none grants nothing.
  std::shared_ptr<const Authority> authority;
  // Called with each window's webview when it is made, before its page loads; the test program
  // runs its script in the page through it. The application sets none.
  std::function<void(WebKitWebView*)> view_made;
  // How long a window stays hidden before its page's web process is ended, giving its memory
  // back; the page loads afresh with the next show. Only the test program shortens it.
  std::chrono::milliseconds page_release_delay = std::chrono::minutes(2);
};

}  // namespace rurored::shell::gtk
